/*
 * Checks the table of declared parameter names and the two helpers that read parameter lists.
 * QR_RiInitTokens fills a world's table and points the global token names into it; QR_RiDeclare
 * then appends further records behind those. The globals are shared by all worlds, so the last
 * world initialised owns what they point to. Token and value arrays run in parallel, whether
 * collected from variable arguments or passed in for lookup.
 */
#include "raytrace/QR_RiTokens.h"

#include "raytrace/QR_World.h"
#include "tests/raytrace/qr_test_support.h"

#include <cstdarg>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace qr_ritokens_test {

namespace {

using qrtest::NewWorld;
using qrtest::PrintCapture;

// Lets literals stand in a char* list; the text must not be written to.
char* Text(const char* s)
{
    return const_cast<char*>(s);
}

TEST(QR_RiTokens, InitDeclaresThePredeclaredNames)
{
    auto world = NewWorld();
    QR_RiInitTokens(world.get());
    ASSERT_EQ(world->declarationCount, 119);
    // Compares addresses, not text: the global must point into this world's own table. The next
    // line compares the characters.
    EXPECT_EQ(QR_RIRGBA, world->declarations[3].name);
    EXPECT_STREQ(QR_RIRGBA, "rgba");
    EXPECT_EQ(QR_RIFRAMEBUFFER, world->declarations[0].name);
    EXPECT_EQ(QR_RINUMTHREADS, world->declarations[118].name);
    EXPECT_FALSE(world->fatalError);

    // Names whose text cannot be told from the identifier, in wording or in letter case.
    const std::pair<char*, const char*> globals[] = {
        {QR_RIBICUBIC, "cubic"}, {QR_RIGISTRENGTH, "strength"},           {QR_RIGISAMPLES, "nSamples"},
        {QR_RIGIDEPTH, "depth"}, {QR_RIBUCKETRESIZEPCT, "bucketSizePct"}, {QR_RISETTINGS, "settings"},
        {QR_RIPREF, "PRef"},     {QR_RIMAXAOERROR, "maxAOError"},
    };
    for (const auto& [global, name] : globals) {
        EXPECT_STREQ(global, name);
    }

    // Declared types as the predeclared table gives them: 69 strings, 39 floats, 6 points, 5 colours.
    std::map<int, int> perType;
    for (int i = 0; i < world->declarationCount; ++i) {
        ++perType[world->declarations[i].type];
    }
    // The four counts add up to 119, the whole table, so no record is left with an unknown type.
    EXPECT_EQ(perType[QR_TYPE_STRING], 69);
    EXPECT_EQ(perType[QR_TYPE_FLOAT], 39);
    EXPECT_EQ(perType[QR_TYPE_POINT], 6);
    EXPECT_EQ(perType[QR_TYPE_COLOR], 5);
    const std::pair<int, uint8_t> types[] = {
        {0, QR_TYPE_STRING},    // framebuffer
        {16, QR_TYPE_FLOAT},    // flatness
        {25, QR_TYPE_COLOR},    // lightcolor
        {26, QR_TYPE_POINT},    // from
        {60, QR_TYPE_POINT},    // P
        {65, QR_TYPE_COLOR},    // Cs
        {117, QR_TYPE_STRING},  // occlusionCulling
    };
    for (const auto& [index, type] : types) {
        EXPECT_EQ(world->declarations[index].type, type) << world->declarations[index].name;
    }
}

TEST(QR_RiTokens, TypeTextGivesTheCode)
{
    // The type is found by the words inside the text: a qualifier in front does not matter, and
    // "float" wins over "color" when both appear.
    const std::pair<const char*, uint8_t> rows[] = {
        {"float", QR_TYPE_FLOAT},           {"varying float", QR_TYPE_FLOAT},
        {"uniform point", QR_TYPE_POINT},   {"varying color", QR_TYPE_COLOR},
        {"uniform string", QR_TYPE_STRING}, {"uniform color float", QR_TYPE_FLOAT},
        {"string", QR_TYPE_STRING},         {"vector", QR_TYPE_UNKNOWN},
        {"normal", QR_TYPE_UNKNOWN},        {"", QR_TYPE_UNKNOWN},
    };
    for (const auto& [type, code] : rows) {
        SCOPED_TRACE(type);
        // A new world for each row puts the record at index 0 and keeps one row's fatalError out
        // of the next.
        auto world = NewWorld();
        PrintCapture print;
        char* stored = QR_RiDeclare(world.get(), "name", type);
        // Holds for unknown types too: the record is still stored and its name returned, with the
        // failure shown by fatalError and the message.
        ASSERT_EQ(stored, world->declarations[0].name);
        EXPECT_EQ(world->declarations[0].type, code);
        EXPECT_EQ(world->declarationCount, 1);
        bool unknown = code == QR_TYPE_UNKNOWN;
        EXPECT_EQ(world->fatalError, unknown);
        EXPECT_EQ(print.text(),
                  unknown ? "SEVERE ERROR: Unknown declaration type\nThe process will now terminate.\n" : "");
        if (unknown) {
            EXPECT_EQ(world->errorCodes[0], 3);
        }
    }
}

TEST(QR_RiTokens, RedeclaringAddsARecordAndTheFirstStaysFirst)
{
    auto world = NewWorld();
    QR_RiInitTokens(world.get());
    char* first = QR_RiDeclare(world.get(), "Kd", "varying float");
    char* second = QR_RiDeclare(world.get(), "Kd", "uniform color");
    // 119 predeclared records and two more: a repeated name does not overwrite the earlier record.
    ASSERT_EQ(world->declarationCount, 121);
    EXPECT_EQ(first, world->declarations[119].name);
    EXPECT_EQ(second, world->declarations[120].name);
    EXPECT_STREQ(first, "Kd");
    EXPECT_EQ(world->declarations[119].type, QR_TYPE_FLOAT);
    EXPECT_EQ(world->declarations[120].type, QR_TYPE_COLOR);
    // A later "rgba" leaves the predeclared record first.
    QR_RiDeclare(world.get(), "rgba", "uniform float");
    EXPECT_EQ(QR_RIRGBA, world->declarations[3].name);
    EXPECT_EQ(world->declarations[3].type, QR_TYPE_STRING);
}

TEST(QR_RiTokens, NamesAndTheTableHaveLimits)
{
    auto world = NewWorld();
    PrintCapture print;
    std::string longName(40, 'n');
    EXPECT_EQ(std::string(QR_RiDeclare(world.get(), longName.c_str(), "float")), longName.substr(0, 31));
    EXPECT_EQ(QR_RiDeclare(world.get(), nullptr, "float"), nullptr);
    EXPECT_EQ(QR_RiDeclare(nullptr, "x", "float"), nullptr);
    // Starts at 1 because the long name took the first slot. The calls with a null name and a null
    // world added nothing, so this loop fills the table exactly.
    for (int i = 1; i < QR_MAX_DECLARATIONS; ++i) {
        ASSERT_NE(QR_RiDeclare(world.get(), "x", "float"), nullptr) << i;
    }
    EXPECT_EQ(print.text(), "");
    EXPECT_EQ(QR_RiDeclare(world.get(), "one too many", "float"), nullptr);
    EXPECT_EQ(world->declarationCount, QR_MAX_DECLARATIONS);
    EXPECT_EQ(print.text(), "SEVERE ERROR: Too many declarations\nThe process will now terminate.\n");
    EXPECT_TRUE(world->fatalError);
}

// Collects like a variadic request does.
int Collect(char** tokens, void** values, ...)
{
    // A value the collector would not give, so a count it failed to write shows up.
    int n = -1;
    va_list args;
    va_start(args, values);
    QR_RiGetTokensAndParms(nullptr, &n, tokens, values, args);
    va_end(args);
    return n;
}

TEST(QR_RiTokens, VariableArgumentsEndAtTheFirstNull)
{
    int value = 1;
    char* tokens[QR_MAX_PARAMETERS];
    void* values[QR_MAX_PARAMETERS];
    EXPECT_EQ(Collect(tokens, values, "numThreads", &value, nullptr), 1);
    EXPECT_STREQ(tokens[0], "numThreads");
    EXPECT_EQ(values[0], &value);
    // A token whose value is null ends the list and is not counted itself.
    EXPECT_EQ(Collect(tokens, values, "numThreads", nullptr), 0);
    EXPECT_EQ(Collect(tokens, values, nullptr), 0);
    EXPECT_EQ(Collect(tokens, values, "a", &value, "b", &value, nullptr), 2);
    // The null after "b" ends the list, so "c" is not reached and only "a" counts.
    EXPECT_EQ(Collect(tokens, values, "a", &value, "b", nullptr, "c", &value, nullptr), 1);
}

TEST(QR_RiTokens, LookupTakesTheFirstExactMatch)
{
    int a = 1, b = 2, c = 3;
    char* tokens[] = {Text("Kd"), Text("kd"), Text("Kd"), nullptr};
    void* values[] = {&a, &b, &c, &c};
    EXPECT_EQ(QR_parse_getParmFromToken("Kd", 3, tokens, values), &a);
    EXPECT_EQ(QR_parse_getParmFromToken("kd", 3, tokens, values), &b);
    // A type in front of the name is not stripped: the whole text has to match.
    EXPECT_EQ(QR_parse_getParmFromToken("uniform Kd", 3, tokens, values), nullptr);
    EXPECT_EQ(QR_parse_getParmFromToken("Kd", 0, tokens, values), nullptr);
    EXPECT_EQ(QR_parse_getParmFromToken("Kd", -2, tokens, values), nullptr);
    // A count of 4 takes in the null token at the end, which must be passed over without being
    // compared.
    EXPECT_EQ(QR_parse_getParmFromToken("x", 4, tokens, values), nullptr);
    EXPECT_EQ(QR_parse_getParmFromToken(nullptr, 3, tokens, values), nullptr);
}

TEST(QR_RiTokens, GlobalsOutliveTheirWorld)
{
    auto older = NewWorld();
    auto newer = NewWorld();
    QR_RiInitTokens(older.get());
    QR_RiInitTokens(newer.get());
    older.reset();
    // The older world's end must leave the globals alone, since they already point into the newer
    // world's table.
    EXPECT_EQ(QR_RIRGBA, newer->declarations[3].name);
    newer.reset();
    // Pointed back at static copies: still readable, same names.
    EXPECT_STREQ(QR_RIRGBA, "rgba");
    EXPECT_STREQ(QR_RIBICUBIC, "cubic");
}

}  // namespace

}  // namespace qr_ritokens_test
