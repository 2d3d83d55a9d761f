// A small document for the command-line tests: one red square with a black outline on a
// width x height frame, animated over the frame range.
#pragma once

#include <string>

namespace velmoratest {

// The points and the one closed curve of a square of layer units -0.5 ... 0.5, as the mesh block
// lists them after "points 4" and "curves 1".
struct SquareText {
    std::string point;
    std::string curve;
};

// Each animated value becomes a channel with a single key, whose line starts with frame 0 and ends
// with the value: corner 1 gives "0 1 0.1 0.5 0.5 -0.5".
inline SquareText SquareMeshText()
{
    std::string point;
    // The corners go round the square because the curve joins them by index; swapping the last two
    // would make the outline cross itself.
    const char* corners[4] = {"-0.5 -0.5", "0.5 -0.5", "0.5 0.5", "-0.5 0.5"};
    for (int i = 0; i < 4; i++) {
        point += "\t\t\t[\n\t\t\t\tkeys 1\n\t\t\t\t\t0 1 0.1 0.5 " + std::string(corners[i]) + "\n\t\t\t]\n";
        point += "\t\t\t[\n\t\t\t\tkeys 1\n\t\t\t\t\t0 1 0.1 0.5 -1\n\t\t\t]\n";
        // The last pair is curve 0 and the corner's place on it: corner 2 ends in "0 2", matching
        // the curve's third entry, "2 true".
        point += "\t\t\t-2\n\t\t\ttrue\n\t\t\t1\n\t\t\t\t0 " + std::to_string(i) + "\n";
    }
    std::string curve = "\t\t\t4 true\n\t\t\t-1 -1 16\n";
    for (int i = 0; i < 4; i++)
        curve += "\t\t\t\t" + std::to_string(i) +
                 " true\n\t\t\t\t[\n\t\t\t\t\tkeys 1\n\t\t\t\t\t\t0 1 0.1 0.5 0\n\t\t\t\t]\n";
    curve += "\t\t\t\t[\n\t\t\t\t\tkeys 1\n\t\t\t\t\t\t0 1 0.1 0.5 -0.1\n\t\t\t\t]\n";
    curve += "\t\t\t\t[\n\t\t\t\t\tkeys 1\n\t\t\t\t\t\t0 1 0.1 0.5 1.1\n\t\t\t\t]\n";
    return SquareText{point, curve};
}

// The layer slides from x -0.5 to 0.5 with one key at first and one at last, so first must be
// below last; equal values would put both keys on one frame.
inline std::string SceneText(int width, int height, int first, int last)
{
    const SquareText square = SquareMeshText();
    const std::string& point = square.point;
    const std::string& curve = square.curve;
    const std::string anim1 = "\t\t\t[\n\t\t\t\tkeys 1\n\t\t\t\t\t0 1 0.1 0.5 ";
    const std::string end = "\n\t\t\t]\n";
    std::string shape = "\t\t\t\"Square\" false true true true\n";
    shape += anim1 + "1" + end + anim1 + "0" + end + anim1 + "0 0" + end + anim1 + "0.125" + end;
    // The shape takes in all four edges of curve 0, listed as "0 0" to "0 3" after their count.
    shape += "\t\t\t\t4\n\t\t\t\t\t0 0 0\n\t\t\t\t\t0 1 0\n\t\t\t\t\t0 2 0\n\t\t\t\t\t0 3 0\n";
    // Colours here are fractions of one, the red fill before the black outline, while back_color
    // below counts to 255.
    shape +=
        "\t\t\t\t\"\"\n\t\t\t\t\ttrue\n\t\t\t\t\t[\n\t\t\t\t\t\tkeys 1\n"
        "\t\t\t\t\t\t\t0 1 0.1 0.5 0.8 0.15 0.15 1\n\t\t\t\t\t]\n"
        "\t\t\t\t\ttrue 0.03\n\t\t\t\t\ttrue\n\t\t\t\t\t[\n\t\t\t\t\t\tkeys 1\n"
        "\t\t\t\t\t\t\t0 1 0.1 0.5 0 0 0 1\n\t\t\t\t\t]\n"
        "\t\t\t\t\t1\n\t\t\t\t\t\"\"\n\t\t\t\t\tfalse\n\t\t\t\t\t6.283185\n\t\t\t\t\t0.25\n"
        "\t\t\t\t\ttrue\n\t\t\t\t\ttrue\n\t\t\t\t\t-1\n\t\t\t\t\t-1\n\t\t\t\t\t-1\n"
        "\t\t\t\t\"\"\n\t\t\t\t\"\"\n";
    // The layer script test searches for the name line exactly as written here, tab and newline
    // included, and inserts its own line after it.
    return "application/x-vnd.rv_qurodoc\nversion 31\n"
           "dimensions " +
           std::to_string(width) + " " + std::to_string(height) +
           "\n"
           "frame_range " +
           std::to_string(first) + " " + std::to_string(last) +
           "\n"
           "back_color 240 240 230 255\n"
           "### layers\n"
           "layer_type 1\n{\n\tname \"Box\"\n"
           "\ttranslation\n\t[\n\t\tkeys 2\n"
           "\t\t\t" +
           std::to_string(first) +
           " 1 0.1 0.5 -0.5 0 0\n"
           "\t\t\t" +
           std::to_string(last) +
           " 1 0.1 0.5 0.5 0 0\n\t]\n"
           "\tmesh\n\t[\n\t\tcurve_interpretation 1\n"
           "\t\tpoints 4\n" +
           point + "\t\tcurves 1\n" + curve + "\t\tshapes 1\n" + shape + "\t\tgroups 0\n\t]\n}\n";
}

}  // namespace velmoratest
