#!/usr/bin/env python3
"""Turns the renderer requests a render-bridge test recorded into a povray scene.

    to_povray.py [--quad-steps N] RECORDING SCENE.pov

RECORDING holds one JSON object per line, one per renderer request, in the order the bridge made
them ("call" names the request; the other keys are its arguments and token values):

    {"call": "Format", "width": 128, "height": 128, "aspect": 1}
    {"call": "Projection", "name": "perspective", "fov": 30}
    {"call": "PixelSamples", "x": 3, "y": 3}
    {"call": "ScreenWindow", "left": -1, "right": 1, "bottom": -1, "top": 1}
    {"call": "Transform", "m": [16 numbers, row vectors: camera = world x m]}
    {"call": "MotionBegin"}, {"call": "MotionEnd"}
    {"call": "WorldBegin"}, {"call": "WorldEnd"}
    {"call": "AttributeBegin"}, {"call": "AttributeEnd"}
    {"call": "LightSource", "name": "uberlight", "params": {"from": [x, y, z], ...}}
    {"call": "Surface", "texture": "/path/map.png" or null}
    {"call": "Polygon" or "SmoothPolygon", "n": 3, "P": [...], "N": [...], "st": [...]}

The scene has the camera of the Transform before the world block, each light at its "from"
position, and the same world-space triangles, normals and texture coordinates as mesh2 objects,
one per surface. A four-corner polygon is the renderer's bilinear patch (positions, normals and
coordinates interpolated bilinearly), written as N x N quads of two triangles (8 unless
--quad-steps says); a triangle stands as it is, a longer polygon is a fan from its first corner.
Smooth polygons are curved patches in the renderer: they are written like flat ones, so only flat
polygons (with their normals) match it closely. Positions stay in renderer units; texture files
keep the names recorded (povray may read only some folders, /tmp among them).

The renderer's camera looks down +z with x to the right of the raster and y up; its field of view
spans the image width; its raster lies half a pixel lower than a centred one, and a pixel's
samples lie at k / n of it from its corner (k = 0 .. n - 1), so povray's camera is moved by what
that takes from the pixel's centre. Texture
coordinates (s, t) are povray's (u, v): t runs up the image from its bottom row. Surfaces are
white or the texture, diffuse 1 (Lambert), no ambient.

Lights: "point" uberlights exactly; "shadowmap" absent means no shadows, a traced shadow with a
"shadowsoftness" r is povray's circular area light of radius r (16 x 16 rays); a depth map or a
host shadow is shadowed as a traced one. Spots and far distant lights are written as povray's spot
and parallel lights, an approximation; attenuation is not carried (a warning says so).

Exit status 0, or 1 with a message on standard error for a recording it cannot read.
"""

import json
import math
import os
import sys

IMAGE_KINDS = {".png": "png", ".jpg": "jpeg", ".jpeg": "jpeg", ".ppm": "ppm", ".pgm": "pgm",
               ".tga": "tga", ".tif": "tiff", ".tiff": "tiff", ".exr": "exr", ".hdr": "hdr"}


class Unreadable(Exception):
    pass


def warn(text):
    sys.stderr.write("to_povray: " + text + "\n")


def invert4(m):
    """The inverse of a 4 x 4 matrix (a list of 4 rows), by Gauss-Jordan with pivoting."""
    a = [list(map(float, row)) + [1.0 if i == j else 0.0 for j in range(4)] for i, row in enumerate(m)]
    for c in range(4):
        p = max(range(c, 4), key=lambda r: abs(a[r][c]))
        if abs(a[p][c]) < 1e-12:
            raise Unreadable("the camera transform cannot be inverted")
        a[c], a[p] = a[p], a[c]
        pivot = a[c][c]
        a[c] = [v / pivot for v in a[c]]
        for r in range(4):
            if r != c and a[r][c] != 0.0:
                f = a[r][c]
                a[r] = [x - f * y for x, y in zip(a[r], a[c])]
    return [row[4:] for row in a]


def through(point, m):
    """A row vector (x, y, z, 1) through m: x, y, z of the result over its w."""
    v = [sum((list(point) + [1.0])[k] * m[k][c] for k in range(4)) for c in range(4)]
    w = v[3] if abs(v[3]) > 1e-12 else 1.0
    return [v[0] / w, v[1] / w, v[2] / w]


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def scale(a, s):
    return [x * s for x in a]


def length(a):
    return math.sqrt(sum(x * x for x in a))


def vec(v):
    return "<%.9g, %.9g, %.9g>" % tuple(v)


def number(value, what):
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
        raise Unreadable("%s is not a finite number" % what)
    return float(value)


def numbers(values, count, what):
    if not isinstance(values, list) or len(values) < count:
        raise Unreadable("%s needs %d numbers" % (what, count))
    return [number(v, what) for v in values[:count]]


class Mesh:
    def __init__(self, texture):
        self.texture = texture
        self.points, self.normals, self.uvs, self.faces = [], [], [], []

    def add(self, corners, steps):
        """One polygon: (P, N, st) per corner. Four corners are the renderer's bilinear patch,
        written as a grid of steps x steps quads of two triangles; others split from the first."""
        base = len(self.points)
        if len(corners) != 4:
            for p, n, st in corners:
                self.points.append(p)
                self.normals.append(n)
                self.uvs.append([st[0], st[1]])
            for i in range(2, len(corners)):
                self.faces.append((base, base + i - 1, base + i))
            return
        for j in range(steps + 1):
            v = j / steps
            for i in range(steps + 1):
                u = i / steps
                w = ((1 - u) * (1 - v), u * (1 - v), u * v, (1 - u) * v)  # perimeter order
                p, n, st = ([sum(w[k] * corners[k][a][c] for k in range(4)) for c in range(size)]
                            for a, size in ((0, 3), (1, 3), (2, 2)))
                self.points.append(p)
                self.normals.append(n)
                self.uvs.append(st)
        row = steps + 1
        for j in range(steps):
            for i in range(steps):
                a = base + j * row + i
                self.faces.append((a, a + 1, a + row + 1))
                self.faces.append((a, a + row + 1, a + row))


class Recording:
    def __init__(self, quad_steps):
        self.quad_steps = quad_steps
        self.width, self.height = 640, 480
        self.fov = 90.0
        self.samples = [1.0, 1.0]
        self.window = None
        self.camera = None
        self.lights = []
        self.meshes = []
        self.surfaces = [None]  # the surface of each open attribute block
        self.in_world = False
        self.motion = 0  # 0 outside a motion block, else the sample count seen + 1
        self.moved = False
        self.smooth = False

    def mesh_for(self, texture):
        if not self.meshes or self.meshes[-1].texture != texture:
            self.meshes.append(Mesh(texture))
        return self.meshes[-1]

    def take(self, call):
        kind = call.get("call")
        if kind == "Format":
            self.width = int(number(call.get("width"), "Format width"))
            self.height = int(number(call.get("height"), "Format height"))
            if self.width <= 0 or self.height <= 0:
                raise Unreadable("Format needs a positive size")
        elif kind == "PixelSamples":
            self.samples = [max(1.0, number(call.get(k), "PixelSamples")) for k in ("x", "y")]
        elif kind == "Projection":
            if call.get("name") != "perspective":
                raise Unreadable("only a perspective projection is written")
            if "fov" in call:
                self.fov = number(call["fov"], "the field of view")
        elif kind == "ScreenWindow":
            self.window = numbers([call.get(k) for k in ("left", "right", "bottom", "top")], 4, "ScreenWindow")
        elif kind == "Transform":
            if not self.in_world and self.camera is None:
                m = numbers(call.get("m"), 16, "Transform")
                self.camera = [m[0:4], m[4:8], m[8:12], m[12:16]]
        elif kind == "MotionBegin":
            self.motion = 1
        elif kind == "MotionEnd":
            self.motion = 0
        elif kind == "WorldBegin":
            self.in_world = True
        elif kind == "AttributeBegin":
            self.surfaces.append(self.surfaces[-1])
        elif kind == "AttributeEnd":
            if len(self.surfaces) > 1:
                self.surfaces.pop()
        elif kind == "Surface":
            texture = call.get("texture")
            if texture is not None and not isinstance(texture, str):
                raise Unreadable("a surface texture is a file name")
            self.surfaces[-1] = texture
        elif kind == "LightSource":
            params = call.get("params")
            if not isinstance(params, dict):
                raise Unreadable("a light source needs its parameters")
            self.lights.append((call.get("name"), params))
        elif kind in ("Polygon", "SmoothPolygon"):
            if kind == "SmoothPolygon":
                self.smooth = True
            if self.motion > 1:
                self.moved = True
                return  # povray has no motion blur: the first sample stands
            if self.motion == 1:
                self.motion = 2
            self.polygon(call)

    def polygon(self, call):
        n = int(number(call.get("n"), "a polygon's corner count"))
        if n < 3:
            return
        P = numbers(call.get("P"), 3 * n, "P")
        N = numbers(call.get("N"), 3 * n, "N") if "N" in call else None
        st = numbers(call.get("st"), 2 * n, "st") if "st" in call else None
        if N is None:
            # The plane's normal from the first three corners.
            a, b, c = P[0:3], P[3:6], P[6:9]
            u, v = sub(b, a), sub(c, a)
            cross = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
            N = cross * n
        corners = []
        for k in range(n):
            corners.append((P[3 * k:3 * k + 3], N[3 * k:3 * k + 3],
                            st[2 * k:2 * k + 2] if st is not None else [0.0, 0.0]))
        self.mesh_for(self.surfaces[-1]).add(corners, self.quad_steps)


def camera_block(rec):
    if rec.camera is None:
        raise Unreadable("no camera transform before the world block")
    to_world = invert4(rec.camera)
    eye = through([0, 0, 0], to_world)
    axes = [sub(through(unit, to_world), eye) for unit in ([1, 0, 0], [0, 1, 0], [0, 0, 1])]
    half = math.tan(math.radians(rec.fov) / 2)
    # Screen x from -1 to 1 spans the width, y the same scale.
    across, down = half, half * rec.height / rec.width
    if rec.window is not None:
        left, right, bottom, top = rec.window
        if abs(left + right) > 1e-6 or abs(bottom + top) > 1e-6:
            raise Unreadable("an off-centre screen window is not written")
        across, down = half * (right - left) / 2, half * (top - bottom) / 2 * rec.height / rec.width
    right_v = scale(axes[0], 2 * across / max(length(axes[0]), 1e-12))
    up_v = scale(axes[1], 2 * down / max(length(axes[1]), 1e-12))
    direction = scale(axes[2], 1 / max(length(axes[2]), 1e-12))
    # The renderer's raster sits half a pixel below the screen's centre line, and a pixel's n
    # samples across lie at k / n (k = 0 .. n - 1) from its corner: their middle is 1 / 2n short
    # of the pixel's centre in x and in y.
    shift_x, shift_y = -0.5 / rec.samples[0], 0.5 + 0.5 / rec.samples[1]
    direction = [d + shift_x * r / rec.width + shift_y * u / rec.height
                 for d, r, u in zip(direction, right_v, up_v)]
    return ("camera { perspective location %s direction %s right %s up %s }\n"
            % (vec(eye), vec(direction), vec(right_v), vec(up_v)))


def light_block(name, params):
    if name != "uberlight":
        warn("light %r is not written" % name)
        return ""
    origin = numbers(params.get("from"), 3, "a light's from")
    colour = numbers(params.get("lightcolor", [1, 1, 1]), 3, "lightcolor")
    intensity = number(params.get("intensity", 1), "intensity")
    kind = params.get("lighttype", "spot")
    if "falloffend" in params:
        warn("attenuation is not carried over")
    text = "light_source { %s color rgb %s" % (vec(origin), vec(scale(colour, intensity)))
    shadow = params.get("shadowmap")
    if kind == "spot":
        target = numbers(params.get("to", [0, 0, 0]), 3, "a light's to")
        cone = math.degrees(number(params.get("coneangle", math.pi / 2), "coneangle"))
        if cone >= 89.9:
            text += " parallel point_at %s" % vec(target)
        else:
            blur = number(params.get("penumbrablur", 0), "penumbrablur")
            text += " spotlight point_at %s radius %.9g falloff %.9g tightness 0" % (
                vec(target), cone * (1 - blur), cone)
    elif kind != "point":
        warn("light type %r is written as a point light" % kind)
    if shadow is None:
        text += " shadowless"
    else:
        softness = number(params.get("shadowsoftness", 0), "shadowsoftness")
        if shadow == "raytraced" and softness > 0 and kind == "point":
            d = 2 * softness
            text += (" area_light <%.9g, 0, 0>, <0, 0, %.9g>, 16, 16 circular orient jitter adaptive 0"
                     % (d, d))
        if number(params.get("shadowstrength", 1), "shadowstrength") < 1:
            warn("a partial shadow strength is written as a full shadow")
    return text + " }\n"


def mesh_block(mesh):
    if not mesh.faces:
        return ""
    out = ["mesh2 {\n  vertex_vectors { %d" % len(mesh.points)]
    out += [",\n    " + vec(p) for p in mesh.points]
    out.append("\n  }\n  normal_vectors { %d" % len(mesh.normals))
    out += [",\n    " + vec(n) for n in mesh.normals]
    out.append("\n  }\n  uv_vectors { %d" % len(mesh.uvs))
    out += [",\n    <%.9g, %.9g>" % tuple(uv) for uv in mesh.uvs]
    out.append("\n  }\n  face_indices { %d" % len(mesh.faces))
    out += [",\n    <%d, %d, %d>" % f for f in mesh.faces]
    out.append("\n  }\n")
    finish = "finish { diffuse 1 ambient 0 specular 0 phong 0 }"
    if mesh.texture is None:
        out.append("  texture { pigment { rgb 1 } %s }\n" % finish)
    else:
        kind = IMAGE_KINDS.get(os.path.splitext(mesh.texture)[1].lower())
        if kind is None:
            raise Unreadable("povray reads no image of the kind of %s" % mesh.texture)
        path = mesh.texture
        if '"' in path or "\\" in path:
            raise Unreadable("a texture name with a quote cannot be written")
        out.append('  texture { uv_mapping pigment { image_map { %s "%s" gamma 1.0 interpolate 2 } } %s }\n'
                   % (kind, path, finish))
    out.append("}\n")
    return "".join(out)


def convert(lines, quad_steps=8):
    rec = Recording(quad_steps)
    for number_of_line, line in enumerate(lines, 1):
        if not line.strip():
            continue
        try:
            call = json.loads(line)
        except ValueError as error:
            raise Unreadable("line %d is not JSON: %s" % (number_of_line, error))
        if not isinstance(call, dict):
            raise Unreadable("line %d is not a request" % number_of_line)
        try:
            rec.take(call)
        except Unreadable as error:
            raise Unreadable("line %d: %s" % (number_of_line, error))
    if rec.smooth:
        warn("smooth polygons are curved patches in the renderer; they are written as flat ones")
    if rec.moved:
        warn("motion samples after the first are left out")
    parts = ["#version 3.7;\n", "global_settings { assumed_gamma 1.0 ambient_light 0 }\n",
             "background { rgb 0 }\n", camera_block(rec)]
    parts += [light_block(name, params) for name, params in rec.lights]
    parts += [mesh_block(mesh) for mesh in rec.meshes]
    return "".join(parts)


def main(argv):
    steps = 8
    if len(argv) == 5 and argv[1] == "--quad-steps" and argv[2].isdigit() and 1 <= int(argv[2]) <= 64:
        steps = int(argv[2])
        argv = argv[:1] + argv[3:]
    if len(argv) != 3:
        sys.stderr.write("usage: to_povray.py [--quad-steps 1..64] RECORDING SCENE.pov\n")
        return 1
    try:
        with open(argv[1], encoding="utf-8") as f:
            lines = f.readlines()
        scene = convert(lines, steps)
    except (OSError, UnicodeDecodeError) as error:
        sys.stderr.write("to_povray: %s\n" % error)
        return 1
    except Unreadable as error:
        sys.stderr.write("to_povray: %s: %s\n" % (argv[1], error))
        return 1
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(scene)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
