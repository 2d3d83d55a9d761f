#!/usr/bin/env python3
"""Writes a Velmora document of many filled and outlined shapes that move over a frame range.

    bench/make_shapes_doc.py OUTPUT.vlmr [--shapes 200] [--frames 48] [--layers 10]
                             [--stars] [--size 872x486] [--decimals 5]

The shapes are spread over vector layers whose translation and rotation are keyed at the first and
last frame, so every frame differs. Coordinates are world units: the frame is 2 units high, y up.
"--stars" makes every shape an outlined 5-point star instead of a mix of polygons. Point
coordinates are written with --decimals decimals, and the keys too when that is above 5 (as a
script writing full precision would); the application's own files carry six at most.
"""
import argparse
import math
import random


def channel(indent, values):
    """A keyed channel block: values is a list of (frame, text of the value)."""
    tab = "\t" * indent
    lines = [tab + "[", tab + "\tkeys %d" % len(values)]
    for frame, value in values:
        lines.append(tab + "\t\t%d 1 0.1 0.5 %s" % (frame, value))
    lines.append(tab + "]")
    return "\n".join(lines) + "\n"


def colour(rgba):
    return " ".join("%g" % (c / 255.0) for c in rgba)


class Mesh:
    """Points, closed curves and one shape per curve, in the document's text form."""

    def __init__(self, decimals=5):
        self.decimals = decimals
        self.points = []     # (x, y, curve, position)
        self.curves = []     # (first point, count, curvature)
        self.shapes = []     # (name, curve, fill rgba or None, line width, line rgba)

    def add_shape(self, name, outline, curvature=0.0, fill=None, line_width=0.0, line=(0, 0, 0, 255)):
        curve = len(self.curves)
        first = len(self.points)
        for i, (x, y) in enumerate(outline):
            self.points.append((x, y, curve, i))
        self.curves.append((first, len(outline), curvature))
        self.shapes.append((name, curve, fill, line_width, line))

    def text(self):
        out = "\tmesh\n\t[\n\t\tcurve_interpretation 1\n"
        out += "\t\tpoints %d\n" % len(self.points)
        for x, y, curve, position in self.points:
            out += channel(3, [(0, "%.*f %.*f" % (self.decimals, x, self.decimals, y))])
            out += channel(3, [(0, "-1")])
            out += "\t\t\t-2\n\t\t\ttrue\n\t\t\t1\n\t\t\t\t%d %d\n" % (curve, position)
        out += "\t\tcurves %d\n" % len(self.curves)
        for first, count, curvature in self.curves:
            out += "\t\t\t%d true\n\t\t\t-1 -1 16\n" % count
            for i in range(count):
                out += "\t\t\t\t%d true\n" % (first + i)
                out += channel(4, [(0, "%g" % curvature)])
            out += channel(4, [(0, "-0.1")])
            out += channel(4, [(0, "1.1")])
        out += "\t\tshapes %d\n" % len(self.shapes)
        for name, curve, fill, line_width, line in self.shapes:
            count = self.curves[curve][1]
            out += '\t\t\t"%s" false %s %s true\n' % (
                name, "true" if fill else "false", "true" if line_width > 0 else "false")
            out += channel(3, [(0, "1")]) + channel(3, [(0, "0")])
            out += channel(3, [(0, "0 0")]) + channel(3, [(0, "0.125")])
            out += "\t\t\t\t%d\n" % count
            for s in range(count):
                out += "\t\t\t\t\t%d %d 0\n" % (curve, s)
            out += '\t\t\t\t""\n'
            out += "\t\t\t\t\ttrue\n" + channel(5, [(0, colour(fill or (255, 255, 255, 255)))])
            out += "\t\t\t\t\ttrue %g\n" % line_width
            out += "\t\t\t\t\ttrue\n" + channel(5, [(0, colour(line))])
            out += '\t\t\t\t\t1\n\t\t\t\t\t""\n\t\t\t\t\tfalse\n\t\t\t\t\t6.283185\n\t\t\t\t\t0.25\n'
            out += "\t\t\t\t\ttrue\n\t\t\t\t\ttrue\n\t\t\t\t\t-1\n\t\t\t\t\t-1\n\t\t\t\t\t-1\n"
            out += '\t\t\t\t""\n\t\t\t\t""\n'
        out += "\t\tgroups 0\n\t]\n"
        return out


def layer(name, mesh, translation=None, rotation=None, scale=None):
    """A vector layer; the optional channels are lists of (frame, value text)."""
    out = 'layer_type 1\n{\n\tname "%s"\n' % name
    if translation:
        out += "\ttranslation\n" + channel(1, translation)
    if scale:
        out += "\tscale\n" + channel(1, scale)
    if rotation:
        out += "\trotation_z\n" + channel(1, rotation)
    out += mesh.text()
    out += "}\n"
    return out


def document(width, height, first, last, back, layers, comment=None):
    out = "application/x-vnd.rv_qurodoc\nversion 31\n"
    if comment:
        out += "".join("# %s\n" % line for line in comment)
    out += "\n### static values\n"
    out += "dimensions %d %d\nframe_range %d %d\nfps 24\n" % (width, height, first, last)
    out += "back_color %d %d %d %d\n" % back
    out += "\n### layers\n"
    return out + "".join(layers)


def rectangle(cx, cy, w, h):
    return [(cx - w / 2, cy - h / 2), (cx + w / 2, cy - h / 2), (cx + w / 2, cy + h / 2), (cx - w / 2, cy + h / 2)]


def polygon(cx, cy, radius, sides, turn=0.0):
    return [(cx + radius * math.cos(turn + 2 * math.pi * i / sides),
             cy + radius * math.sin(turn + 2 * math.pi * i / sides)) for i in range(sides)]


def star(cx, cy, radius, turn):
    """A 5-point star: outer points at radius, inner ones at 0.4 radius."""
    return [(cx + r * math.cos(turn + math.pi * i / 5), cy + r * math.sin(turn + math.pi * i / 5))
            for i, r in ((i, radius if i % 2 == 0 else 0.4 * radius) for i in range(10))]


def many_shapes(shapes, frames, layer_count, width=872, height=486, seed=7, stars=False, decimals=5):
    rng = random.Random(seed)
    key = decimals if decimals > 5 else 3
    aspect = width / height
    per_layer = [shapes // layer_count + (1 if i < shapes % layer_count else 0) for i in range(layer_count)]
    layers = []
    for index, count in enumerate(per_layer):
        mesh = Mesh(decimals)
        for s in range(count):
            if stars:
                fill = (rng.randrange(40, 240), rng.randrange(40, 240), rng.randrange(40, 240), 255)
                mesh.add_shape("Star %d" % (s + 1),
                               star(rng.uniform(-aspect, aspect), rng.uniform(-1, 1), rng.uniform(0.05, 0.2),
                                    rng.uniform(0, math.pi)),
                               fill=fill, line_width=rng.choice([0.002, 0.004, 0.006]))
                continue
            sides = rng.choice([3, 4, 5, 6, 8])
            fill = (rng.randrange(40, 240), rng.randrange(40, 240), rng.randrange(40, 240), 255)
            mesh.add_shape("Shape %d" % (s + 1),
                           polygon(rng.uniform(-aspect, aspect), rng.uniform(-1, 1), rng.uniform(0.04, 0.18), sides,
                                   rng.uniform(0, math.pi)),
                           curvature=rng.choice([0.0, 0.3]), fill=fill, line_width=rng.choice([0.0, 0.01, 0.02]))
        dx = rng.uniform(-0.3, 0.3)
        dy = rng.uniform(-0.2, 0.2)
        layers.append(layer("Layer %d" % (index + 1), mesh,
                            translation=[(1, "0 0 0"), (frames, "%.*f %.*f 0" % (key, dx, key, dy))],
                            rotation=[(1, "0"), (frames, "%.*f" % (key, rng.uniform(-0.5, 0.5)))]))
    return document(width, height, 1, frames, (250, 250, 245, 255), layers,
                    ["%d shapes on %d layers over %d frames" % (shapes, layer_count, frames)])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("output")
    parser.add_argument("--shapes", type=int, default=200)
    parser.add_argument("--frames", type=int, default=48)
    parser.add_argument("--layers", type=int, default=10)
    parser.add_argument("--stars", action="store_true")
    parser.add_argument("--size", default="872x486", help="WIDTHxHEIGHT in pixels")
    parser.add_argument("--decimals", type=int, default=5)
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.lower().split("x"))
    with open(args.output, "w") as out:
        out.write(many_shapes(args.shapes, args.frames, args.layers, width, height, stars=args.stars,
                              decimals=args.decimals))


if __name__ == "__main__":
    main()
