#!/usr/bin/env python3
"""Checks a written render settings block, or a preset file around one, line by line.

  settings_block.py <file> <header> [--preset] [key=value ...]

The block is its header (given as the first line's text without tabs, e.g. "settings Draft" or
"draftSettings"), an opening brace line, the 51 settings in their fixed order and format, and a
closing brace line. Integers are "%d", floats "%f" (six decimals) or "%g" (shortest general form);
each value must equal the expected one formatted the same way: the set's default, or the value
given as key=value. With --preset the file must hold the preset body around the block. Prints the
first difference and exits 1; exits 0 when the file is as expected.
"""
import sys

# (key, format, default) in the block's order.
SETTINGS = [
    ("auto", "%d", 0), ("autoValue", "%d", 3), ("shadowRenderShadingRate", "%g", 16.0),
    ("maxRayDepth", "%d", 4), ("filterSize", "%d", 1), ("filterType", "%d", 0),
    ("pixelSamples", "%d", 3), ("bucketSize", "%d", 64), ("motionSamples", "%d", 1),
    ("allowRayTracing", "%d", 0), ("minShadingRate", "%f", 0.5), ("maxTextureRes", "%d", 1024),
    ("hairShadingRate", "%f", 8.0), ("doShadows", "%d", 1), ("smoothPolys", "%d", 0),
    ("backfaceCull", "%d", 0), ("allowDisplacement", "%d", 1), ("drawToonOutline", "%d", 0),
    ("toonOutlineStyle", "%d", 3), ("shadowOnlyRender", "%d", 0), ("giOnlyRender", "%d", 0),
    ("useK5renderer", "%d", 1), ("motionBlur", "%d", 0), ("useDOF", "%d", 0),
    ("useSumAreaTables", "%d", 0), ("minDisplacementBounds", "%f", 0.0),
    ("useTextureCache", "%d", 1), ("zipTextureCache", "%d", 0), ("rayAccelerator", "%d", 0),
    ("occlusionCulling", "%d", 1), ("maxError", "%f", 0.5), ("maxICSampleSize", "%f", 10.0),
    ("giIntensity", "%f", 1.0), ("giNumSamples", "%d", 200), ("giBounces", "%d", 7),
    ("giMaxError", "%f", 0.8), ("useGI", "%d", 0), ("hdriOutput", "%d", 0), ("gamma", "%f", 2.2),
    ("useGamma", "%d", 1), ("toneMapper", "%d", 0), ("toneGain", "%f", 1.0),
    ("toneExposure", "%f", 1.6), ("passNormal", "%d", 0), ("passToonID", "%d", 0),
    ("passZDepth", "%d", 0), ("passPoint", "%d", 0), ("passTextureCoordinates", "%d", 0),
    ("passCustom1", "%d", 0), ("passCustom2", "%d", 0), ("passCustom3", "%d", 0),
]


def single(value):
    """The value as the program holds it: a 32-bit float widened to double."""
    import struct

    return struct.unpack("f", struct.pack("f", value))[0]


def block_lines(header, given):
    lines = ["\t%s\n" % header, "\t\t{\n"]
    for key, form, default in SETTINGS:
        value = given.get(key, default)
        shown = form % (int(value) if form == "%d" else single(float(value)))
        lines.append("\t\t%s %s\n" % (key, shown))
    lines.append("\t\t}\n")
    return lines


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        print(__doc__)
        return 2
    path, header = args[0], args[1]
    preset = "--preset" in args[2:]
    given = dict(a.split("=", 1) for a in args[2:] if "=" in a)
    unknown = set(given) - {k for k, _, _ in SETTINGS}
    if unknown:
        print("unknown keys: %s" % sorted(unknown))
        return 2
    expected = block_lines(header, given)
    if preset:
        expected = (["{\n", "\n", "version\n", "\t{\n", "\tnumber 8.2\n", "\t}\n", "\trenderDefaults\n", "\t\t{\n"]
                    + expected + ["\t\t}\n", "}\n"])
    with open(path, encoding="utf-8", newline="") as handle:
        written = handle.read().splitlines(keepends=True)
    for n, (want, got) in enumerate(zip(expected, written), 1):
        if want != got:
            print("line %d: expected %r, written %r" % (n, want, got))
            return 1
    if len(written) != len(expected):
        print("%d lines written, %d expected" % (len(written), len(expected)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
