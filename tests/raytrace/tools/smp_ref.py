#!/usr/bin/env python3
"""Shader-file reader and input evaluator, for the shader-tree tests.

Written from the shader-file and node-evaluation rules alone: lines end at LF or CR (a last line
without an end is not seen), keywords are substrings tested in a fixed order, numbers are read the
way C's sscanf reads them, and damaged files (a node beyond the count, an input beyond its node's
inputs, a link cycle, more than 65,536 nodes or 4,096 inputs) are refused. Single-precision arithmetic is kept by rounding every operation
to float32.

The test components "k0" .. "k3" all evaluate the same formula (see gen_eval); the test host's
texture callback gives -1 for names that start with "x" and the name's length otherwise.

Usage: smp_ref.py FOLDER OURS.json
Reads every *.shd file of FOLDER (sorted), computes the records and reads and compares them with
OURS.json (written by the renderer's test) to 1e-6; prints every difference, exit status 1 if any.
"""
import json
import os
import re
import struct
import sys

F32 = struct.Struct("f")


def f32(x):
    try:
        return F32.unpack(F32.pack(x))[0]
    except OverflowError:
        return float("inf") if x > 0 else float("-inf")


COMPONENTS = {  # name: input types
    "k0": [],
    "k1": [1],
    "k2": [0, 1, 2],
    "k3": [1, 0, 4, 5, 6, 2, 3],
}
TYPE_WORDS = ["float", "color", "vector", "string", "boolean", "long", "menu"]
FLOAT_RE = re.compile(r"[+-]?(?:\d+\.?\d*(?:[eE][+-]?\d+)?|\.\d+(?:[eE][+-]?\d+)?)")
INT_RE = re.compile(r"[+-]?\d+")
SPACE = " \t\n\r\v\f"


def scanf(fmt, s):
    """The values C's sscanf would assign, in order, up to the first failing directive."""
    out, i, j = [], 0, 0
    while j < len(fmt):
        ch = fmt[j]
        if ch in SPACE:
            while i < len(s) and s[i] in SPACE:
                i += 1
            j += 1
            continue
        if ch == "%":
            conv = fmt[j + 1]
            j += 2
            while i < len(s) and s[i] in SPACE:
                i += 1
            if i >= len(s):
                return out
            if conv == "s":
                m = re.match(r"[^ \t\n\r\v\f]+", s[i:])
                out.append(m.group())
            elif conv == "d":
                m = INT_RE.match(s[i:])
                if not m:
                    return out
                out.append(int(m.group()))
            else:
                m = FLOAT_RE.match(s[i:])
                if not m:
                    return out
                out.append(f32(float(m.group())))
            i += m.end()
            continue
        if i < len(s) and s[i] == ch:
            i += 1
            j += 1
        else:
            return out
    return out


def lines_of(data):
    """Lines as the renderer's line reader gives them (at most 1,023 characters each)."""
    lines, cur = [], []
    for ch in data:
        if ch in "\n\r":
            lines.append("".join(cur))
            cur = []
        else:
            cur.append(ch)
            if len(cur) == 1023:
                lines.append("".join(cur))
                cur = []
    return lines  # an unterminated rest is not seen


def unquote(token, size):
    if len(token) < 2:
        return ""
    return token[1:-1][: size - 1]


class Refused(Exception):
    pass


def new_node(count):
    return {"component": "", "eval": False, "inputs": None, "data": None, "count": count}


def new_input():
    return {"name": None, "type": 0, "node": 0, "out": 0, "chan": 0, "color": [0.0, 0.0, 0.0], "string": None}


def load(path):
    with open(path, "rb") as f:
        data = f.read().decode("latin-1")
    lines = lines_of(data)
    if not lines or not ("2.01" in lines[0] or "2.1" in lines[0]):
        return 1, None
    it = iter(lines[1:])
    tree = {"nodes": None, "num": 0}
    last_component = [""]
    try:
        status = shader_level(it, tree, last_component)
    except Refused:
        return 1, None
    return status, tree


def shader_level(it, tree, last_component):
    inside = skipping = False
    index = 0
    made = False
    for line in it:
        if "shader begin" in line:
            if made:
                tree["nodes"], made = None, False
            tree["num"], inside, index = 0, True, 0
        elif "shader end" in line:
            inside = False
        elif skipping:
            skipping = "end" not in line
        elif not inside:
            skipping = "begin" in line
        elif "count" in line:
            v = scanf("%s %d", line)
            count = v[1] if len(v) >= 2 else 0
            if made:
                tree["nodes"], made = None, False
            if count <= 0 or count > 65536:  # the reader's bound against damaged counts
                tree["num"] = 0
                return 1
            tree["nodes"] = [new_node(count) for _ in range(count)]
            tree["num"], made, index, skipping = count, True, 0, False
        elif "node begin" in line:
            if not made or index >= tree["num"]:
                return 1
            if node_block(it, tree["nodes"][index], last_component) != 0:
                return 1
            index += 1
            skipping = False
        else:
            skipping = "begin" in line
    if made and has_cycle(tree):
        return 1
    return 0


def node_block(it, node, last_component):
    in_custom = in_inputs = False
    for raw in it:
        line = raw.lstrip("\t")
        if "component" in line:
            v = scanf("%s%s", line)
            if len(v) == 2:
                last_component[0] = v[1]
                if v[1] in COMPONENTS:
                    node["eval"] = True
                    node["component"] = v[1][:31]
            continue
        if "custom begin" in line:
            node["data"] = {"name": "", "loc": [0.0, 0.0], "status": [0, 0, 0, 0]}
            in_custom = True
            continue
        if "custom end" in line:
            in_custom = False
            continue
        if in_custom and custom_line(line, node["data"]):
            continue
        if "inputs begin" in line:
            in_inputs = True
        elif "inputs end" in line:
            in_inputs = False
        elif in_inputs and "count" in line:
            v = scanf("%s %d", line)
            count = v[1] if len(v) >= 2 else 0
            if count < 0 or count > 4096:
                raise Refused()
            node["inputs"] = [new_input() for _ in range(count)] if count else None
        elif in_inputs and "input" in line:
            input_line(line, node)
        elif "node end" in line:
            return end_node(node, last_component)
    return end_node(node, last_component)


def custom_line(line, data):
    if "name" in line:
        at = line.find("name: ")
        if at >= 0:
            v = scanf("%s", line[at + 6:])
            if v:
                data["name"] = unquote(v[0], 32)
    elif "loc" in line:
        v = scanf("loc: %f, %f", line[line.find("loc"):])
        for k, x in enumerate(v):
            data["loc"][k] = x
    elif "status" in line:
        v = scanf("status: %d, %d, %d, %d", line[line.find("status"):])
        if v:
            v = v + [0] * (4 - len(v))
            data["status"] = [x & 0xFF for x in v]
    else:
        return False
    return True


def input_line(line, node):
    v = scanf("%s %d: %d %d %d %s", line)
    if len(v) < 2 or v[1] == 0:
        return
    n = v[1]
    size = len(node["inputs"]) if node["inputs"] else 0
    if n < 0 or n > size:
        raise Refused()
    a, b, c = (v[2:5] + [0, 0, 0])[:3]
    word = v[5] if len(v) > 5 else ""
    inp = node["inputs"][n - 1]
    if word == "string":
        inp["node"], inp["out"], inp["chan"] = a, b, c
        opening = line.find('"')
        closing = line.find('"', opening + 1) if opening >= 0 else -1
        if closing < 0 or "Image_Source" not in line[closing + 1:]:
            return
        inp["name"], inp["type"], inp["string"] = "Image_Source", 3, None
        value = line[opening + 1:closing]
        if value != "NULL":
            inp["string"] = value
        if inp["string"] is None:
            return
        index = -1 if value.startswith("x") else len(value)
        if index == -1:
            inp["string"] = None
        else:
            inp["color"] = [float(index)] * 3
        return
    w = scanf("%s %d: %d %d %d %s { %f, %f, %f } %s", line)
    colour = (w[6:9] + [0.0, 0.0, 0.0])[:3]
    name = w[9] if len(w) > 9 else ""
    inp["node"], inp["out"], inp["chan"], inp["color"] = a, b, c, colour
    if word in TYPE_WORDS:
        inp["type"] = TYPE_WORDS.index(word)
    inp["name"] = unquote(name, 64)
    inp["string"] = None


def end_node(node, last_component):
    if node["component"] == "" or node["component"] not in COMPONENTS:
        return 1
    types = COMPONENTS[node["component"]]
    inputs = node["inputs"] or []
    if len(inputs) != len(types):
        return 1
    for inp, t in zip(inputs, types):
        if inp["type"] != t:
            return 1
    return 0


def has_cycle(tree):
    nodes, count = tree["nodes"], tree["num"]
    state = [0] * count

    def visit(n):
        state[n] = 1
        for inp in nodes[n]["inputs"] or []:
            k = inp["node"]
            if 0 <= k < count:
                if state[k] == 1 or (state[k] == 0 and visit(k)):
                    return True
        state[n] = 2
        return False

    return any(state[n] == 0 and visit(n) for n in range(count))


# ---- Evaluation ----


class World:
    def __init__(self):
        self.t = 0.5
        self.Oi = [1.0, 1.0, 1.0]
        self.cache_on = True
        self.cache = {}  # node index: (colour, Oi)


def linked(world, tree, k, inp):
    node = tree["nodes"][k]
    if not node["eval"]:
        return [0.0, 0.0, 0.0]
    if not world.cache_on:
        return gen_eval(world, tree, k, inp["out"])
    if k in world.cache:
        colour, oi = world.cache[k]
        world.Oi = list(oi)
        return list(colour)
    colour = gen_eval(world, tree, k, inp["out"])
    world.cache[k] = (list(colour), list(world.Oi))
    return colour


def color_read(world, tree, n, i):
    inputs = tree["nodes"][n]["inputs"] or []
    if i >= len(inputs):
        return [0.0, 0.0, 0.0]
    inp = inputs[i]
    if inp["node"] < 0 or inp["node"] >= tree["num"]:
        return list(inp["color"])
    c = linked(world, tree, inp["node"], inp)
    if inp["type"] != 2:
        c = [f32(c[j] * inp["color"][j]) for j in range(3)]
    if inp["chan"] in (0, 1, 2):
        return [c[inp["chan"]]] * 3
    return c


def float_read(world, tree, n, i):
    inputs = tree["nodes"][n]["inputs"] or []
    if i >= len(inputs):
        return 0.0
    inp = inputs[i]
    if inp["node"] < 0 or inp["node"] >= tree["num"]:
        return inp["color"][0]
    c = linked(world, tree, inp["node"], inp)
    scale = inp["color"][0]
    if inp["chan"] in (0, 1, 2):
        return f32(c[inp["chan"]] * scale)
    if inp["chan"] == -1:
        total = f32(f32(c[0] + c[1]) + c[2])
        return f32(total / 3.0 * scale)
    return 0.0


def gen_eval(world, tree, k, output):
    """The test components' formula, in the renderer's float order."""
    r = f32(f32(f32(0.1) * f32(k + 1)) + f32(f32(0.01) * f32(output)))
    c = [r, f32(0.2), world.t]
    for i, inp in enumerate(tree["nodes"][k]["inputs"] or []):
        if inp["type"] in (1, 2):
            v = color_read(world, tree, k, i)
            c = [f32(c[0] + f32(v[0] * (i + 1))), f32(c[1] + v[1]), f32(c[2] - v[2])]
        elif inp["type"] != 3:
            x = float_read(world, tree, k, i)
            c = [f32(c[0] + x), f32(c[1] - f32(x * f32(0.5))), f32(c[2] + x)]
    world.Oi = [f32(world.Oi[0] * f32(0.9)), f32(world.Oi[1] * f32(0.8)), world.Oi[2]]
    return c


def record(path):
    status, tree = load(path)
    rec = {"name": os.path.basename(path), "status": status}
    if status != 0:
        return rec
    nodes = []
    for node in tree["nodes"] or []:
        data = node["data"]
        nodes.append({
            "component": node["component"],
            "inputs": [[i["name"], i["type"], i["node"], i["out"], i["chan"]] + i["color"] + [i["string"]]
                       for i in node["inputs"] or []],
            "data": None if data is None else [data["name"]] + data["loc"] + data["status"],
        })
    rec["nodes"] = nodes
    reads = []
    world = World()
    for n in range(tree["num"] if tree["nodes"] else 0):
        for i in range(len(tree["nodes"][n]["inputs"] or [])):
            world.cache, world.Oi = {}, [1.0, 1.0, 1.0]
            colour = color_read(world, tree, n, i)
            oi = list(world.Oi)
            world.cache, world.Oi = {}, [1.0, 1.0, 1.0]
            number = float_read(world, tree, n, i)
            reads.append(colour + [number] + oi)
    rec["reads"] = reads
    root = []
    if tree["nodes"]:
        world.cache, world.Oi = {}, [1.0, 1.0, 1.0]
        for i in range(len(tree["nodes"][0]["inputs"] or [])):
            root.extend(color_read(world, tree, 0, i))
        root.extend(world.Oi)
    rec["root"] = root
    return rec


def differ(a, b, where, out):
    if isinstance(a, float) or isinstance(b, float):
        if not (isinstance(a, (int, float)) and isinstance(b, (int, float))):
            out.append(f"{where}: {a!r} != {b!r}")
        elif abs(a - b) > 1e-6 * max(1.0, abs(a), abs(b)) and not (a != a and b != b):
            out.append(f"{where}: {a!r} != {b!r}")
    elif isinstance(a, list) and isinstance(b, list):
        if len(a) != len(b):
            out.append(f"{where}: {len(a)} items != {len(b)}")
        else:
            for k, (x, y) in enumerate(zip(a, b)):
                differ(x, y, f"{where}[{k}]", out)
    elif isinstance(a, dict) and isinstance(b, dict):
        if sorted(a) != sorted(b):
            out.append(f"{where}: keys {sorted(a)} != {sorted(b)}")
        else:
            for k in a:
                differ(a[k], b[k], f"{where}.{k}", out)
    elif a != b:
        out.append(f"{where}: {a!r} != {b!r}")


def main():
    folder, ours_path = sys.argv[1], sys.argv[2]
    with open(ours_path, encoding="latin-1") as f:
        ours = json.load(f)
    files = sorted(n for n in os.listdir(folder) if n.endswith(".shd"))
    theirs = [record(os.path.join(folder, n)) for n in files]
    out = []
    differ(theirs, ours, "files", out)
    for line in out[:50]:
        print(line)
    print(f"{len(files)} files, {len(out)} differences")
    return 1 if out else 0


if __name__ == "__main__":
    sys.exit(main())
