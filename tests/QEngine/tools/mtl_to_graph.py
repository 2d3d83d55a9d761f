#!/usr/bin/env python3
"""The forward translation of simple materials into node graphs, for the material tests.

  mtl_to_graph.py <graphs.json>

The file holds the handler's map paths by index, the test light's colour and intensity, and per
material its owner (0 none, 1 light, 2 hair prop, 3 background holder, 4 atmosphere holder), the
simple values of each translation call, and the graph the program built. This script builds the
graph from the same values by the translation's rules and compares node kinds, names, editor
positions, the values and texts it sets, and every link. The input names a node kind has are taken
from the built graphs (they belong to the node catalogue, not to the translation). Prints every
difference; exits 1 when there is one.
"""
import json
import struct
import sys

DEFAULT_INTERNAL = {"korvu": "KorvuSurface", "light": "Light", "background": "Background",
                    "atmosphere": "Atmosphere", "hair": "Hair", "noise": "Noise",
                    "image_map": "Image_Map", "sphere_map": "Sphere_Map"}
KS_IGNORE_TEXTURE, REFLECT_THRU_LIGHTS, REFLECT_THRU_KD = 0x1000, 0x2000, 0x4000


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


class Graph:
    def __init__(self, kind_inputs):
        self.nodes = []
        self.kind_inputs = kind_inputs

    def find_or_create(self, existed, kind, name, by_external, x, y):
        if existed and name:
            key = "external" if by_external else "internal"
            for i, node in enumerate(self.nodes):
                if node[key] == name:
                    return i, False
        self.nodes.append({"kind": kind, "internal": DEFAULT_INTERNAL[kind], "external": None, "x": x, "y": y,
                           "values": {}, "texts": {}, "links": {}})
        return len(self.nodes) - 1, True

    def has(self, node, name):
        return name in self.kind_inputs.get(self.nodes[node]["kind"], ())

    def set(self, node, name, values):
        """Sets the first len(values) floats of an input the node has."""
        if node is None or not self.has(node, name):
            return
        slot = self.nodes[node]["values"].setdefault(name, {})
        for i, v in enumerate(values):
            slot[i] = f32(v)

    def link(self, node, name, source):
        if node is not None and self.has(node, name):
            self.nodes[node]["links"][name] = -1 if source is None else source


def load(graph, node, path):
    """The bridge's texture load while graphs are built (no loading asked): the map is found or
    registered, the path kept and the answer 0."""
    graph.nodes[node]["texts"]["Image_Source"] = path
    graph.set(node, "Image_Source", [0] * 3)


def ensure_background_nodes(graph, root, colour):
    """The fixed nodes of a background graph, each made when missing, named alike inside and out;
    a new colour node takes the root's colour link, the root going white."""
    for kind, name, x, y in (("simple_color", "BG Color", 270, 10), ("simple_color", "Black", 270, 110),
                             ("image_map", "BG Picture", 270, 180), ("movie", "BG Movie", 270, 280)):
        found = [i for i, n in enumerate(graph.nodes) if n["internal"] == name]
        if found:
            node, created = found[0], False
        else:
            graph.nodes.append({"kind": kind, "internal": name, "external": name, "x": x, "y": y,
                                "values": {}, "texts": {}, "links": {}})
            node, created = len(graph.nodes) - 1, True
        if name == "BG Color":
            graph.set(node, "Color", colour)
            if created:
                graph.set(root, "Color", [1, 1, 1])
                graph.link(root, "Color", node)
        elif name == "Black":
            graph.set(node, "Color", [0, 0, 0])


def translate(graph, existed, owner, v, maps, light, background):
    if owner == 1:
        root, _ = graph.find_or_create(existed, "light", "Light", False, 10, 10)
        if graph.has(root, "Color"):
            graph.set(root, "Color", light[:3])
        graph.set(root, "Intensity", [light[3], -1, 10])
        return
    if owner == 3:
        root, _ = graph.find_or_create(existed, "background", "Background", False, 10, 10)
        graph.set(root, "Color", [1, 1, 1])
        graph.set(root, "Diffuse_Color", [0, 0, 0])
        graph.set(root, "Highlight_Color", [0, 0, 0])
        ensure_background_nodes(graph, root, background)
        return
    if owner == 4:
        graph.find_or_create(existed, "atmosphere", "Atmosphere", False, 10, 10)
        return
    root, _ = graph.find_or_create(existed, "korvu", "KorvuSurface", False, 10, 10)
    ns = f32(v["ns"])
    roughness = f32(1.0 / ns) if ns > f32(0.01) else 100.0
    kd, ks, ka = v["kd"], v["ks"], v["ka"]
    if owner == 2:
        for name in ("Diffuse_Color", "Highlight_Color", "Ambient_Color"):
            graph.set(root, name, [0, 0, 0])
        hair, _ = graph.find_or_create(existed, "hair", "Hair", False, 240, 10)
        graph.set(hair, "Root_Color", [f32(f32(0.7) * c) for c in kd])
        graph.set(hair, "Tip_Color", kd)
        graph.set(hair, "Specular_Color", ks)
        graph.link(root, "AlternateDiffuse", hair)
        graph.set(root, "Transparency_Min", [0, 0, 0])
        graph.set(root, "Transparency_Max", [0, 0, 0])
        graph.set(root, "Roughness", [roughness, 0, 100])
        noise, _ = graph.find_or_create(existed, "noise", "Noise", False, 460, 10)
        graph.set(noise, "min", [0.5])
        graph.set(noise, "max", [1])
        graph.link(hair, "Root_Color", noise)
        graph.link(hair, "Tip_Color", noise)
        return
    graph.set(root, "Diffuse_Color", kd)
    graph.set(root, "Highlight_Color", ks)
    graph.set(root, "Ambient_Color", ka)
    graph.set(root, "Roughness", [roughness, 0, 100])
    graph.set(root, "Transparency_Min", [v["tMin"]])
    graph.set(root, "Transparency_Max", [v["tMax"]])
    graph.set(root, "Transparency_Falloff", [v["tExpo"]])
    graph.set(root, "ReflectionLiteMult", [1 if v["flags"] & REFLECT_THRU_LIGHTS else 0, 0, 1])
    graph.set(root, "ReflectionKdMult", [1 if v["flags"] & REFLECT_THRU_KD else 0, 0, 1])

    def path_of(index):
        return maps.get(str(index)) if index > 1 else None

    texture, reflection, transparency, bump = v["maps"]
    path = path_of(texture)
    if path is not None:
        image, created = graph.find_or_create(existed, "image_map", "Texture Map", True, 300, 10)
        if created:
            graph.nodes[image]["external"] = "Texture Map"
        load(graph, image, path)
        graph.set(image, "Texture_Strength", [v["textureStrength"]])
        graph.link(root, "Diffuse_Color", image)
        highlight = "Highlight_Color" if graph.has(root, "Highlight_Color") else "Specular_Color"
        graph.link(root, highlight, None if v["flags"] & KS_IGNORE_TEXTURE else image)
    path = path_of(reflection)
    if path is not None:
        sphere, _ = graph.find_or_create(existed, "sphere_map", "Sphere_Map", False, 280, 350)
        image, created = graph.find_or_create(existed, "image_map", "Reflection Map", True, 240, 200)
        if created:
            graph.nodes[image]["internal"] = "Image_Map_2"
            graph.nodes[image]["external"] = "Reflection Map"
        load(graph, image, path)
        graph.set(image, "Texture_Strength", [1])
        r, g, b, a = v["reflection"]
        graph.set(root, "Reflection_Color", [f32(f32(r) * f32(a)), f32(f32(g) * f32(a)), f32(f32(b) * f32(a))])
        graph.link(root, "Reflection_Color", sphere)
        graph.set(root, "Reflection_Value", [v["reflectionStrength"]])
        graph.link(sphere, "Color", image)
    path = path_of(transparency)
    if path is not None:
        image, created = graph.find_or_create(existed, "image_map", "Transparency Map", True, 260, 300)
        if created:
            graph.nodes[image]["internal"] = "Image_Map_3"
            graph.nodes[image]["external"] = "Transparency Map"
        load(graph, image, path)
        graph.set(image, "Texture_Strength", [1])
        graph.link(root, "Transparency_Min", image)
        graph.link(root, "Transparency_Max", image)
    path = path_of(bump)
    if path is not None:
        image, created = graph.find_or_create(existed, "image_map", "Bump Map", True, 300, 250)
        if created:
            graph.nodes[image]["internal"] = "Image_Map_4"
            graph.nodes[image]["external"] = "Bump Map"
        load(graph, image, path)
        if created:
            graph.set(root, "Gradient_Bump", [v["bumpStrength"]])
            graph.link(root, "Gradient_Bump", image)
        else:
            graph.set(root, "Bump", [v["bumpStrength"]])


def close(a, b):
    return a == b or abs(a - b) <= 1e-6 * max(abs(a), abs(b))


def compare(number, model, built, problems):
    where = "material %d" % number
    if len(model.nodes) != len(built):
        problems.append("%s: %d nodes expected, %d built (%s)" % (
            where, len(model.nodes), len(built), [n["kind"] for n in built]))
        return
    for i, (want, got) in enumerate(zip(model.nodes, built)):
        at = "%s node %d" % (where, i)
        for key in ("kind", "internal", "x", "y"):
            if want[key] != got[key]:
                problems.append("%s: %s expected %r, built %r" % (at, key, want[key], got[key]))
        if want["external"] is not None and want["external"] != got["external"]:
            problems.append("%s: external expected %r, built %r" % (at, want["external"], got["external"]))
        for name, slots in want["values"].items():
            for k, value in slots.items():
                if not close(value, f32(got["inputs"][name]["values"][k])):
                    problems.append("%s: %s[%d] expected %r, built %r" % (
                        at, name, k, value, got["inputs"][name]["values"][k]))
        for name, text in want["texts"].items():
            if got["inputs"][name]["text"] != text:
                problems.append("%s: %s text expected %r, built %r" % (at, name, text, got["inputs"][name]["text"]))
        for name, data in got["inputs"].items():
            expected = want["links"].get(name, -1)
            if data["link"] != expected:
                problems.append("%s: %s linked to %d, expected %d" % (at, name, data["link"], expected))


def main():
    with open(sys.argv[1], encoding="utf-8") as handle:
        data = json.load(handle)
    kind_inputs = {}
    for material in data["materials"]:
        for node in material["graph"]:
            kind_inputs.setdefault(node["kind"], set()).update(node["inputs"])
    problems = []
    for number, material in enumerate(data["materials"]):
        model = Graph(kind_inputs)
        for call, values in enumerate(material["calls"]):
            translate(model, call > 0, material["owner"], values, data["maps"], data["light"], data["background"])
        compare(number, model, material["graph"], problems)
    for problem in problems[:60]:
        print(problem)
    print("mtl_to_graph: %d materials, %d differences" % (len(data["materials"]), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
