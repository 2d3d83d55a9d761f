/*
 * Checks the parsers that turn RIB text into floats, points, control vertices, words and
 * token/value pairs. The list and word parsers take a line buffer, a cursor into it and a stream;
 * they may refill the buffer from the stream, and they answer with the cursor for the next call,
 * or null when the list is bad or nothing follows. The pair converters instead return a status and
 * fill arrays whose contents the caller hands back to QR_parse_freeTokenValuePairs with the same
 * world and count.
 */
#include "raytrace/QR_RibValues.h"

#include "raytrace/QR_Grid.h"
#include "raytrace/QR_RiBegin.h"
#include "raytrace/QR_RiTokens.h"
#include "raytrace/QR_Types.h"
#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_rib_support.h"
#include "tests/raytrace/qr_test_support.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qr_ribvalues_test {

namespace ribvalues_test {

using Stream = qrtest::RibStream;
using World = qrtest::BegunWorld;

TEST(QR_RibValues, SkipWhiteSpaceFindsTheWordAfterTheFirstBlanks)
{
    struct Row {
        const char* text;
        int expected;  // offset of the answer; -1 none
    } rows[] = {{"abc", -1}, {"abc  def", 5}, {"abc ", 4}, {"abc\tx", 4}, {"  abc", 2}};
    for (const Row& row : rows) {
        std::string text = row.text;
        // The scan leaves the current word first and then the blanks. "abc" has no blank to find,
        // so the answer is null; "abc " answers offset 4, the terminator, which is not null; "
        // abc" has no word to leave and stops at 2.
        char* at = QR_parse_skipWhiteSpace(text.data());
        EXPECT_EQ(at == nullptr ? -1 : static_cast<int>(at - text.data()), row.expected) << row.text;
    }
}

TEST(QR_RibValues, AFloatListIsReadAcrossLinesAndFailsWhenItClosesEarly)
{
    {
        // Continued on a line that begins with a value, and one that begins with a blank.
        char line[QR_RIB_LINE_SIZE] = "Basis [1 2 3";
        // Seven values over three lines: 1 2 3 from the buffer, 4 5 and 6 7 from two refills. The
        // cursor then stands on the word after the bracket, with the newline gone from the buffer.
        Stream rest("4 5\n 6 7] 9\n");
        float v[7] = {};
        char* after = QR_parseFloats(line, line, rest.file, v, 7);
        ASSERT_NE(after, nullptr);
        EXPECT_STREQ(after, "9");
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(v[i], i + 1.0f) << i;
        }
    }
    {
        // The bracket closes after two of the four values wanted. The 3 and 4 behind it lie
        // outside the list and must not be used to fill it up.
        char line[QR_RIB_LINE_SIZE] = "[1 2] 3 4";
        Stream rest("");
        float v[4] = {9, 9, 9, 9};
        EXPECT_EQ(QR_parseFloats(line, line, rest.file, v, 4), nullptr);
    }
    {
        // The stream ends while the list is open.
        char line[QR_RIB_LINE_SIZE] = "[1 2";
        Stream rest("");
        float v[4] = {};
        EXPECT_EQ(QR_parseFloats(line, line, rest.file, v, 4), nullptr);
    }
}

TEST(QR_RibValues, PointsAreTriplesUntilTheListCloses)
{
    QR_point3 p[8] = {};
    int n = 0;
    {
        char line[QR_RIB_LINE_SIZE] = "Points \"P\" [0 0 0 1 0 0 1 1 0] \"width\" [1 1 1]";
        Stream rest("");
        char* after = QR_parsePoints2(line, line, rest.file, p, &n, 8);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(n, 3);
        // The cursor stops on the opening quote of the next parameter name, so a caller can go on
        // parsing from it.
        EXPECT_EQ(std::string(after).substr(0, 7), "\"width\"");
        EXPECT_EQ(p[1].x, 1);
        EXPECT_EQ(p[2].y, 1);
    }
    {
        // The list is complete but ends its line. The answer is null although the stream still
        // holds a line, so here null does not mean that the points are bad.
        char line[QR_RIB_LINE_SIZE] = "Polygon \"P\" [0 0 0 1 0 0 1 1 0]";
        Stream rest("\"N\" [0 0 1]\n");
        EXPECT_EQ(QR_parsePoints2(line, line, rest.file, p, &n, 8), nullptr);
    }
    {
        // Continued after a complete triple, on a line with a leading blank and one without.
        char line[QR_RIB_LINE_SIZE] = "[0 0 0";
        Stream rest(" 1 2 3\n4 5 6] x\n");
        ASSERT_NE(QR_parsePoints2(line, line, rest.file, p, &n, 8), nullptr);
        // n still held a count from the calls before. Three, not a larger sum, shows that a call
        // counts afresh instead of adding to it.
        EXPECT_EQ(n, 3);
        EXPECT_EQ(p[1].x, 1);
        EXPECT_EQ(p[2].x, 4);
        EXPECT_EQ(p[2].z, 6);
    }
    {
        // More triples than room.
        char line[QR_RIB_LINE_SIZE] = "[0 0 0 1 1 1 2 2 2] x";
        Stream rest("");
        // A third triple with room for two fails the call rather than being dropped quietly.
        EXPECT_EQ(QR_parsePoints2(line, line, rest.file, p, &n, 2), nullptr);
    }
}

TEST(QR_RibValues, ControlVertexListsFillTheirFields)
{
    QR_CV cv[2] = {};
    char line[QR_RIB_LINE_SIZE] = "\"P\" [1 2 3 4 5 6] \"N\" [0 0 1 0 1 0] \"st\" [0.5 0.25 1 0]";
    Stream rest("");
    // Three calls share one cursor, so the lists must stand in the order of the calls. Two
    // vertices take six floats for P, six for N and four for st, where s comes before t: 0.5 0.25
    // goes to vertex 0 and 1 0 to vertex 1.
    char* at = QR_parsePoints(line, line, rest.file, cv, 2);
    ASSERT_NE(at, nullptr);
    at = QR_parseNormals(line, at, rest.file, cv, 2);
    ASSERT_NE(at, nullptr);
    ASSERT_NE(QR_parseParams(line, at, rest.file, cv, 2), nullptr);
    EXPECT_EQ(cv[1].P[2], 6);
    // The positions are stored twice, in P and in Pref.
    EXPECT_EQ(cv[1].Pref[0], 4);
    EXPECT_EQ(cv[0].N[2], 1);
    EXPECT_EQ(cv[1].N[1], 1);
    EXPECT_EQ(cv[0].t, 0.25f);
    EXPECT_EQ(cv[1].s, 1);
    QR_point4 w[1] = {};
    char nu[QR_RIB_LINE_SIZE] = "[1 2 3 4] ";
    ASSERT_NE(QR_parseNuPoints(nu, nu, rest.file, w, 1), nullptr);
    EXPECT_EQ(w[0].w, 4);
}

TEST(QR_RibValues, WordsAndNumbersGoOnAtTheNextWordOrLine)
{
    char line[QR_RIB_LINE_SIZE] = "12 2.5 name";
    Stream rest("next line\n");
    int i = 0;
    float f = 0;
    char word[64] = {};
    char* at = QR_parseInt(line, line, rest.file, &i);
    at = QR_parseFloat(line, at, rest.file, &f);
    at = QR_parseToken(line, at, rest.file, word);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(f, 2.5f);
    EXPECT_STREQ(word, "name");
    // "name" was the last word of its line, so the token parser has already refilled the buffer
    // and the cursor points into the new text.
    EXPECT_STREQ(at, "next line");
    at = QR_parseToken(line, QR_parse_skipWhiteSpace(at), rest.file, word);
    EXPECT_EQ(at, nullptr);  // the stream has ended
}

TEST(QR_RibValues, ParameterListsConvertByDeclaredType)
{
    World world;
    QR_World* w = world.w;
    QR_RiDeclare(w, "Kd", "uniform float");
    QR_RiDeclare(w, "tint", "uniform color");
    QR_RiDeclare(w, "shader", "uniform string");
    struct Row {
        const char* text;
        bool streamForm;
        int pairs;
        int valueCount;      // floats of the first pair (a colour: its floats, three per triple)
        float first, last;   // its first and last value
        const char* string;  // the first pair's string, or null
    } rows[] = {
        {"\"Kd\" [0.5]", false, 1, 1, 0.5f, 0.5f, nullptr},
        {"\"Kd\" [1 2 3]", false, 1, 3, 1, 3, nullptr},
        {"\"Kd\" [1 2 3 ]", false, 1, 4, 1, 0, nullptr},
        {"\"Kd\" []", false, 1, 1, 0, 0, nullptr},
        {"\"tint\" [1 0 0]", false, 1, 3, 1, 0, nullptr},
        {"\"tint\" [1 0 0 1]", false, 1, 3, 1, 0, nullptr},
        {"\"shader\" [\"plastic\"] \"Kd\" [2]", false, 2, 0, 0, 0, "plastic"},
        {"\"shader\" [\"\"] \"Kd\" [2]", false, 1, 1, 2, 2, nullptr},
        {"\"shader\" [\"\"] \"Kd\" [2]", true, 2, 0, 0, 0, ""},
        {"  \"Kd\" 0.25", false, 1, 1, 0.25f, 0.25f, nullptr},
        {"\"Kd\"", false, 0, 0, 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        char text[256];
        std::snprintf(text, sizeof text, "%s", row.text);
        char* tokens[QR_MAX_PARAMETERS];
        void* values[QR_MAX_PARAMETERS];
        // A value no conversion can give, so the check on n proves that the call wrote it.
        int n = -1;
        const int result =
            row.streamForm
                ? QR_parse_convertStreamToTokenValuePairs(w, nullptr, text, nullptr, &n, tokens, values)
                : QR_parse_convertStringToTokenValuePairs(w, text, &n, tokens, values);
        EXPECT_EQ(result, 0) << row.text;
        ASSERT_EQ(n, row.pairs) << row.text;
        if (row.string != nullptr) {
            EXPECT_STREQ(static_cast<char*>(values[0]), row.string) << row.text;
        } else if (n > 0) {
            // The allocation holds exactly valueCount floats (AddressSanitizer sees an overrun).
            const auto* f = static_cast<const float*>(values[0]);
            // The count follows the text between the brackets: "[1 2 3 ]" gives four floats, the
            // blank before the bracket adding a 0, and "[]" gives a single 0. Colours keep whole
            // triples, so "[1 0 0 1]" gives three floats and f[2] is 0.
            EXPECT_EQ(f[0], row.first) << row.text;
            EXPECT_EQ(f[row.valueCount - 1], row.last) << row.text;
        }
        QR_parse_freeTokenValuePairs(w, n, tokens, values);
    }
}

TEST(QR_RibValues, AnUndeclaredTokenIsReportedAndEndsTheList)
{
    World world;
    QR_World* w = world.w;
    QR_RiDeclare(w, "Kd", "uniform float");
    qrtest::PrintCapture print;
    char text[] = "\"Kd\" [0.5] \"nosuch\" [1] \"Kd\" [2]";
    char* tokens[QR_MAX_PARAMETERS];
    void* values[QR_MAX_PARAMETERS];
    int n = -1;
    // Taken after the declaration, so that the difference counts just the entries made by the
    // conversion. One undeclared token makes two.
    const int before = w->errorRingNext;
    // Conversion stops at "nosuch": the second "Kd" pair behind it is not converted, although its
    // token is declared.
    EXPECT_EQ(QR_parse_convertStringToTokenValuePairs(w, text, &n, tokens, values), 1);
    EXPECT_EQ(n, 1);  // the pairs converted before it, which the caller frees
    EXPECT_STREQ(tokens[0], "Kd");
    EXPECT_NE(print.text().find("nosuch"), std::string::npos) << print.text();
    EXPECT_NE(print.text().find("Undeclared variable"), std::string::npos);
    ASSERT_EQ(w->errorRingNext, before + 2);
    for (int k = before; k < before + 2; ++k) {
        EXPECT_EQ(w->errorCodes[k], 2);
        EXPECT_EQ(w->errorSeverities[k], 2);
    }
    EXPECT_FALSE(w->fatalError);
    QR_parse_freeTokenValuePairs(w, n, tokens, values);
}

TEST(QR_RibValues, LongTokensAreCutAndPairsStopAtTheArraySize)
{
    World world;
    QR_World* w = world.w;
    const std::string longName(40, 'k');
    QR_RiDeclare(w, longName.c_str(), "float");  // stored cut to 31 characters
    std::string text = "\"" + longName + "\" [3]";
    char* tokens[QR_MAX_PARAMETERS];
    void* values[QR_MAX_PARAMETERS];
    int n = 0;
    // The token in the list is cut to the same 31 characters as the declared name, which is why
    // the lookup still matches.
    EXPECT_EQ(QR_parse_convertStringToTokenValuePairs(w, text.data(), &n, tokens, values), 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(std::strlen(tokens[0]), 31u);
    EXPECT_EQ(*static_cast<float*>(values[0]), 3);
    QR_parse_freeTokenValuePairs(w, n, tokens, values);

    QR_RiDeclare(w, "Kd", "float");
    std::string many;
    for (int i = 0; i < 1100; ++i) {
        many += "\"Kd\" [1] ";
    }
    // Both arrays have QR_MAX_PARAMETERS slots, fewer than the 1100 pairs offered. The surplus is
    // left out and the status stays 0, so only n tells the caller where the list stopped.
    EXPECT_EQ(QR_parse_convertStringToTokenValuePairs(w, many.data(), &n, tokens, values), 0);
    EXPECT_EQ(n, QR_MAX_PARAMETERS);
    QR_parse_freeTokenValuePairs(w, n, tokens, values);
}

}  // namespace ribvalues_test

}  // namespace qr_ribvalues_test
