// Movie clips and display items read back by swf-parser: one sprite per clip placed every frame
// with its matrix and alpha multiplier, depths above everything shown, removals, moves of shown
// items, each block defined once before its first use, and the limits of 65,535 definitions and
// depths.
#include "lib_quro/swf/swf.h"

#include "tests/common/temp_folder.h"
#include "tests/lib_quro/swf/swf_readback.h"
#include "tests/lib_quro/swf/swf_test_inputs.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using swftest::Json;

::testing::AssertionResult SaveAndRead(SWFMovie_s* movie, const TempFolder& folder, Json& swf)
{
    // The name is fixed, so a second call with the same folder writes to the same path. The result
    // of the save goes to ReadSaved along with the path.
    const std::string path = folder.File("movie.swf");
    return swftest::ReadSaved(path, SWFMovie_save(movie, path.c_str(), 9), swf);
}

// A closed, filled triangle.
SWFShape_s* Triangle(unsigned char red)
{
    // The caller owns the shape returned. The red value tells the shapes of one test apart.
    SWFShape_s* shape = newSWFShape();
    SWFFill_s* fill = SWFShape_addSolidFill(shape, red, 0, 0, 255);
    SWFShape_setRightFill(shape, fill);
    // With y pointing down, going right and then down to the left keeps the inside on the right of
    // the pen, where the fill was set.
    SWFShape_movePenTo(shape, 0, 0);
    SWFShape_drawLineTo(shape, 20, 0);
    SWFShape_drawLineTo(shape, 0, 20);
    SWFShape_drawLineTo(shape, 0, 0);
    SWFShape_end(shape);
    destroySWFFill(fill);  // the shape keeps its style
    return shape;
}

TEST(SwfClip, AnOptimisedLayerIsOneSpritePlacedEveryFrame)
{
    SWF_NEED_PARSER();
    SWFShape_s* shape = Triangle(200);
    SWFMovieClip_s* clip = newSWFMovieClip();
    // The clip has one frame, complete before the movie first places it. The movie then needs just
    // the one sprite for its 24 frames.
    SWFMovieClip_setNumberOfFrames(clip, 1);
    EXPECT_NE(SWFMovieClip_add(clip, shape), nullptr);
    SWFMovieClip_labelFrame(clip, "Layer 1");
    SWFMovieClip_nextFrame(clip);

    SWFMovie_s* movie = newSWFMovie();
    SWFMovie_setRate(movie, 24);
    SWFMovie_setNumberOfFrames(movie, 24);
    for (int frame = 0; frame < 24; frame++) {
        // The same clip is added anew in each frame. Since the previous item has been removed by
        // then, its depth 1 is free again.
        SWFDisplayItem_s* item = SWFMovie_add(movie, clip);
        ASSERT_NE(item, nullptr);
        SWFDisplayItem_scaleTo(item, 1, 1);
        SWFDisplayItem_rotateTo(item, 0);
        SWFDisplayItem_moveTo(item, 10 + frame, 50);
        // Multipliers are written in 256ths: 0.5 reads back as 128 and 1 as 256.
        SWFDisplayItem_setColorMult(item, 1, 1, 1, 0.5f);
        SWFMovie_nextFrame(movie);
        // Comes after the frame was ended, so the item has been shown and its removal is written
        // at the start of the next frame.
        SWFMovie_remove(movie, item);
    }
    // The handles may go before the movie: it holds what it needs.
    destroySWFMovieClip(clip);
    destroySWFShape(shape);

    TempFolder folder;
    Json swf;
    ASSERT_TRUE(SaveAndRead(movie, folder, swf));
    destroySWFMovie(movie);
    const Json& tags = swf["tags"];
    EXPECT_EQ(swf["header"]["frameCount"].Int(), 24);
    ASSERT_EQ(swftest::TagsOfType(tags, "DefineShape").size(), 1u);
    const std::vector<const Json*> sprites = swftest::TagsOfType(tags, "DefineSprite");
    ASSERT_EQ(sprites.size(), 1u);
    const Json& sprite = *sprites[0];
    EXPECT_EQ(sprite["frameCount"].Int(), 1);
    const std::vector<const Json*> labels = swftest::TagsOfType(sprite["tags"], "FrameLabel");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ((*labels[0])["name"].string, "Layer 1");
    const std::vector<const Json*> inner = swftest::TagsOfType(sprite["tags"], "PlaceObject");
    ASSERT_EQ(inner.size(), 1u);
    // The sprite places the shape by its id; the shape itself is defined outside the sprite, in
    // the movie's own tags.
    EXPECT_EQ((*inner[0])["characterId"].Int(),
              swftest::TagsOfType(tags, "DefineShape")[0]->operator[]("id").Int());
    EXPECT_EQ(swftest::TagsOfType(sprite["tags"], "ShowFrame").size(), 1u);

    const std::vector<std::vector<const Json*>> frames = swftest::SplitFrames(tags);
    // SplitFrames also returns what follows the last ShowFrame, so 24 frames give 25 pieces.
    ASSERT_EQ(frames.size(), 25u);
    for (int frame = 0; frame < 24; frame++) {
        SCOPED_TRACE(frame);
        std::vector<const Json*> places, removes;
        for (const Json* tag : frames[frame]) {
            if ((*tag)["type"].string == "PlaceObject")
                places.push_back(tag);
            if ((*tag)["type"].string == "RemoveObject")
                removes.push_back(tag);
        }
        ASSERT_EQ(places.size(), 1u);
        const Json& place = *places[0];
        // A new placement and not a move, because the item of the frame before was removed.
        EXPECT_FALSE(place["isUpdate"].boolean);
        EXPECT_EQ(place["characterId"].Int(), sprite["id"].Int());
        EXPECT_EQ(place["depth"].Int(), 1);
        // In twips: frame 3 was moved to x = 13 and reads back as 260.
        EXPECT_EQ(place["matrix"]["translateX"].Int(), (10 + frame) * 20);
        EXPECT_EQ(place["matrix"]["translateY"].Int(), 1000);
        EXPECT_EQ(place["colorTransform"]["alphaMult"]["epsilons"].Int(), 128);
        EXPECT_EQ(place["colorTransform"]["redMult"]["epsilons"].Int(), 256);
        // The previous frame's placement goes first.
        ASSERT_EQ(removes.size(), frame > 0 ? 1u : 0u);
        if (frame > 0) {
            EXPECT_EQ((*removes[0])["depth"].Int(), 1);
        }
    }
    // The last frame's removal is not written: after the last ShowFrame it would blank the movie
    // where a player stops or loops.
    EXPECT_TRUE(frames[24].empty());
}

TEST(SwfClip, PlacementsScaleThenTurnThenMove)
{
    SWF_NEED_PARSER();
    // The first line is the input and the second the expected matrix: scaleX = sx * cos, skew0 =
    // -sx * sin, skew1 = sy * sin and scaleY = sy * cos, in units of 1/65536, then the move in
    // twips.
    struct Row {
        double sx, sy, degrees, x, y;
        // For 30 degrees the cosine gives 0.866025 * 65536 = 56756 and the sine 32768; a move of
        // -1.5 is -30 twips. The y of 1e12 in the last row is held at 1000000000 twips.
        long scaleX, skew0, skew1, scaleY, tx, ty;
    } rows[] = {
        {1, 1, 0, 10, 20, 65536, 0, 0, 65536, 200, 400},
        // A mirrored layer turned half round.
        {-1, 1, 180, 0, 0, 65536, 0, 0, -65536, 0, 0},
        // A quarter turn counter-clockwise on screen takes x up and y right.
        {2, 0.5, 90, 0, 0, 0, -131072, 32768, 0, 0, 0},
        {1, 1, 30, -1.5, 0, 56756, -32768, 32768, 56756, -30, 0},
        {1, 1, -45, 0, 1e12, 46341, 46341, -46341, 46341, 0, 1000000000},
    };
    SWFShape_s* shape = Triangle(1);
    SWFMovie_s* movie = newSWFMovie();
    for (const Row& row : rows) {
        SWFDisplayItem_s* item = SWFMovie_add(movie, shape);
        SWFDisplayItem_scaleTo(item, row.sx, row.sy);
        SWFDisplayItem_rotateTo(item, row.degrees);
        SWFDisplayItem_moveTo(item, row.x, row.y);
        SWFMovie_nextFrame(movie);
        // Clears the stage for the next row, so each row gives a PlaceObject of its own, in the
        // order of the table.
        SWFMovie_remove(movie, item);
    }
    TempFolder folder;
    Json swf;
    ASSERT_TRUE(SaveAndRead(movie, folder, swf));
    destroySWFMovie(movie);
    destroySWFShape(shape);
    const std::vector<const Json*> places = swftest::TagsOfType(swf["tags"], "PlaceObject");
    // The loop below uses one index for both lists, so their lengths must agree.
    ASSERT_EQ(places.size(), std::size(rows));
    for (size_t i = 0; i < places.size(); i++) {
        SCOPED_TRACE(i);
        const Json& m = (*places[i])["matrix"];
        // Scales and skews may be off by one unit from rounding sine and cosine. The translations
        // below must match exactly.
        EXPECT_NEAR(m["scaleX"]["epsilons"].Int(), rows[i].scaleX, 1);
        EXPECT_NEAR(m["rotateSkew0"]["epsilons"].Int(), rows[i].skew0, 1);
        EXPECT_NEAR(m["rotateSkew1"]["epsilons"].Int(), rows[i].skew1, 1);
        EXPECT_NEAR(m["scaleY"]["epsilons"].Int(), rows[i].scaleY, 1);
        EXPECT_EQ(m["translateX"].Int(), rows[i].tx);
        EXPECT_EQ(m["translateY"].Int(), rows[i].ty);
        // No colour multiplier was set, so none is written.
        EXPECT_FALSE((*places[i]).Has("colorTransform"));
    }
}

TEST(SwfClip, DepthsRemovalsAndMovesOfShownItems)
{
    SWF_NEED_PARSER();
    SWFShape_s* shape = Triangle(5);
    SWFMovie_s* movie = newSWFMovie();
    // This movie and the clip below are there to supply a foreign timeline and a foreign item.
    SWFMovie_s* otherMovie = newSWFMovie();
    SWFMovieClip_s* clip = newSWFMovieClip();

    // The three items take depths 1, 2 and 3 in the order they are added.
    SWFDisplayItem_s* a = SWFMovie_add(movie, shape);
    SWFDisplayItem_s* b = SWFMovie_add(movie, shape);
    SWFDisplayItem_s* c = SWFMovie_add(movie, shape);
    SWFMovie_remove(movie, b);  // never shown: leaves no tag
    // Removing the same item again must change nothing.
    SWFMovie_remove(movie, b);
    // Items of another timeline are not this movie's to remove.
    SWFMovie_remove(otherMovie, a);
    // The item belongs to the clip's timeline, so the movie must ignore it.
    SWFMovie_remove(movie, SWFMovieClip_add(clip, shape));
    SWFMovie_remove(movie, nullptr);
    SWFMovie_nextFrame(movie);

    SWFDisplayItem_moveTo(a, 5, 6);  // shown: moved in the next frame
    // Gets depth 4, one above the highest item shown. The gap at depth 2 left by b is not filled.
    SWFDisplayItem_s* d = SWFMovie_add(movie, shape);
    SWFMovie_nextFrame(movie);

    SWFMovie_remove(movie, a);
    SWFMovie_remove(movie, c);
    SWFMovie_remove(movie, d);
    // With a, c and d removed nothing is left on the stage, so depths start at 1 again.
    SWFDisplayItem_s* e = SWFMovie_add(movie, shape);
    // Multipliers outside 0 ... 1 are kept as given: 2 becomes 512, 0.25 becomes 64 and -1 becomes
    // -256.
    SWFDisplayItem_setColorMult(e, 2, 0.25f, -1, 1);
    SWFMovie_nextFrame(movie);
    SWFMovie_add(movie, shape);  // a frame not ended is written without its ShowFrame

    TempFolder folder;
    Json swf;
    ASSERT_TRUE(SaveAndRead(movie, folder, swf));
    destroySWFMovie(movie);
    destroySWFMovie(otherMovie);
    destroySWFMovieClip(clip);
    destroySWFShape(shape);

    // The fourth frame was begun but not ended, so the header does not count it.
    EXPECT_EQ(swf["header"]["frameCount"].Int(), 3);
    const std::vector<std::vector<const Json*>> frames = swftest::SplitFrames(swf["tags"]);
    // The three ended frames and the tags after the last ShowFrame.
    ASSERT_EQ(frames.size(), 4u);
    // Kind, depth and whether it updates a shown item, per frame after the definitions.
    struct Tag {
        std::string type;
        long depth;
        bool update;
    };
    // Frame 1 shows no trace of b or of the ignored removals. In frame 3 the removals come before
    // the new placement, which reuses depth 1.
    const std::vector<std::vector<Tag>> expected = {
        {{"PlaceObject", 1, false}, {"PlaceObject", 3, false}},
        {{"PlaceObject", 1, true}, {"PlaceObject", 4, false}},
        {{"RemoveObject", 1, false},
         {"RemoveObject", 3, false},
         {"RemoveObject", 4, false},
         {"PlaceObject", 1, false}},
        {{"PlaceObject", 2, false}},
    };
    for (size_t f = 0; f < expected.size(); f++) {
        SCOPED_TRACE(f);
        std::vector<const Json*> tags;
        // Keeps placements and removals; the shape's definition in frame 1 and the ShowFrame tags
        // are left out of the comparison.
        for (const Json* tag : frames[f]) {
            if ((*tag)["type"].string == "PlaceObject" || (*tag)["type"].string == "RemoveObject")
                tags.push_back(tag);
        }
        ASSERT_EQ(tags.size(), expected[f].size());
        for (size_t i = 0; i < tags.size(); i++) {
            EXPECT_EQ((*tags[i])["type"].string, expected[f][i].type) << i;
            EXPECT_EQ((*tags[i])["depth"].Int(), expected[f][i].depth) << i;
            // Whether a tag is an update has a meaning for placements alone, so removals skip the
            // check.
            if (expected[f][i].type == "PlaceObject") {
                EXPECT_EQ((*tags[i])["isUpdate"].boolean, expected[f][i].update) << i;
            }
        }
    }
    // Frame 2 has no definitions, so the move is its very first tag.
    const Json& moved = *frames[1][0];
    // A move names the depth and not the character, as the item shown there stays the same. 5 and
    // 6 pixels are 100 and 120 twips.
    EXPECT_FALSE(moved.Has("characterId"));
    EXPECT_EQ(moved["matrix"]["translateX"].Int(), 100);
    EXPECT_EQ(moved["matrix"]["translateY"].Int(), 120);
    // The fourth tag of frame 3, after its three removals.
    const Json& tinted = *frames[2][3];
    EXPECT_EQ(tinted["colorTransform"]["redMult"]["epsilons"].Int(), 512);
    EXPECT_EQ(tinted["colorTransform"]["greenMult"]["epsilons"].Int(), 64);
    EXPECT_EQ(tinted["colorTransform"]["blueMult"]["epsilons"].Int(), -256);
    EXPECT_EQ(tinted["colorTransform"]["alphaMult"]["epsilons"].Int(), 256);
}

TEST(SwfClip, BlocksAreDefinedOnceBeforeTheirFirstUse)
{
    SWF_NEED_PARSER();
    SWFShape_s* red = Triangle(255);
    SWFShape_s* green = Triangle(1);
    SWFMovieClip_s* clip = newSWFMovieClip();
    // Three frames are asked for but one is ended, which tells the announced count from the frames
    // really written.
    SWFMovieClip_setNumberOfFrames(clip, 3);
    SWFMovieClip_add(clip, red);
    SWFMovieClip_nextFrame(clip);
    SWFMovieClip_add(clip, green);
    SWFMovieClip_add(clip, red);  // not ended: not written
    // The label belongs to the frame that is never ended, so it is dropped together with that
    // frame's two shapes.
    SWFMovieClip_labelFrame(clip, "pending");

    SWFMovie_s* movie = newSWFMovie();
    // green is used first and takes id 1. Adding the clip later defines red as 2 and then the
    // sprite as 3.
    ASSERT_NE(SWFMovie_add(movie, green), nullptr);
    SWFMovie_nextFrame(movie);
    ASSERT_NE(SWFMovie_add(movie, clip), nullptr);
    ASSERT_NE(SWFMovie_add(movie, clip), nullptr);
    SWFMovie_nextFrame(movie);
    // red was already defined for the clip, so placing it directly must reuse id 2.
    ASSERT_NE(SWFMovie_add(movie, red), nullptr);
    // Once encoded the clip takes nothing more, and its blocks belong to this movie.
    EXPECT_EQ(SWFMovieClip_add(clip, green), nullptr);
    // Must have no effect on the encoded clip: the sprite is expected below to hold one ShowFrame,
    // without the pending shapes.
    SWFMovieClip_nextFrame(clip);
    SWFMovie_s* other = newSWFMovie();
    EXPECT_EQ(SWFMovie_add(other, red), nullptr);
    EXPECT_EQ(SWFMovie_add(other, clip), nullptr);
    TempFolder folder;
    // Refusing blocks that belong to another movie does not spoil this one, which can still be
    // saved.
    EXPECT_GT(SWFMovie_save(other, folder.File("other.swf").c_str(), 0), 0);
    destroySWFMovie(other);
    SWFMovie_nextFrame(movie);

    Json swf;
    ASSERT_TRUE(SaveAndRead(movie, folder, swf));
    destroySWFMovie(movie);
    destroySWFMovieClip(clip);
    destroySWFShape(red);
    destroySWFShape(green);

    // green (frame 1), then red before the sprite that places it (frame 2).
    std::vector<std::string> definitions;
    std::vector<long> ids;
    // Walks the movie's own tags. The ShowFrame inside the sprite is nested deeper and is not
    // counted, so the three found are the movie's frames.
    for (const Json& tag : swf["tags"].items) {
        const std::string& type = tag["type"].string;
        if (type == "DefineShape" || type == "DefineSprite" || type == "ShowFrame") {
            definitions.push_back(type);
            if (type != "ShowFrame")
                ids.push_back(tag["id"].Int());
        }
    }
    EXPECT_EQ(definitions, (std::vector<std::string>{"DefineShape", "ShowFrame", "DefineShape",
                                                     "DefineSprite", "ShowFrame", "ShowFrame"}));
    EXPECT_EQ(ids, (std::vector<long>{1, 2, 3}));
    const Json& sprite = *swftest::TagsOfType(swf["tags"], "DefineSprite")[0];
    EXPECT_EQ(sprite["frameCount"].Int(), 3);  // asked for 3, one ended
    EXPECT_EQ(swftest::TagsOfType(sprite["tags"], "ShowFrame").size(), 1u);
    EXPECT_TRUE(swftest::TagsOfType(sprite["tags"], "FrameLabel").empty());
    const std::vector<const Json*> inner = swftest::TagsOfType(sprite["tags"], "PlaceObject");
    // The one ended frame holds red, id 2; the pending shapes are absent.
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ((*inner[0])["characterId"].Int(), 2);
    // The clip twice in frame 2 above green (depths 2 and 3), then red at depth 4 above them.
    const std::vector<const Json*> places = swftest::TagsOfType(swf["tags"], "PlaceObject");
    // Placements of the movie itself: green, the clip twice, then red. The one inside the sprite
    // is not among them.
    ASSERT_EQ(places.size(), 4u);
    EXPECT_EQ((*places[1])["characterId"].Int(), 3);
    EXPECT_EQ((*places[2])["characterId"].Int(), 3);
    EXPECT_EQ((*places[3])["characterId"].Int(), 2);
    EXPECT_EQ((*places[3])["depth"].Int(), 4);
}

TEST(SwfClip, ClipFramesAreTheLargerOfAskedAndEnded)
{
    SWF_NEED_PARSER();
    SWFShape_s* shape = Triangle(3);
    SWFMovieClip_s* clip = newSWFMovieClip();
    // Asks for fewer frames than are ended below, the opposite case to the test before.
    SWFMovieClip_setNumberOfFrames(clip, 1);
    for (int i = 0; i < 2; i++) {
        SWFMovieClip_add(clip, shape);
        // The second label contains a letter that takes two bytes in UTF-8.
        SWFMovieClip_labelFrame(clip, i ? "second \xC3\xA9" : "first");
        SWFMovieClip_nextFrame(clip);
    }
    SWFMovie_s* movie = newSWFMovie();
    SWFMovie_add(movie, clip);
    SWFMovie_nextFrame(movie);
    TempFolder folder;
    Json swf;
    ASSERT_TRUE(SaveAndRead(movie, folder, swf));
    destroySWFMovie(movie);
    destroySWFMovieClip(clip);
    destroySWFShape(shape);
    const Json& sprite = *swftest::TagsOfType(swf["tags"], "DefineSprite")[0];
    // The larger of 1 asked and 2 ended.
    EXPECT_EQ(sprite["frameCount"].Int(), 2);
    const std::vector<const Json*> labels = swftest::TagsOfType(sprite["tags"], "FrameLabel");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ((*labels[0])["name"].string, "first");
    // The second frame places its shape above the first one's.
    const std::vector<const Json*> inner = swftest::TagsOfType(sprite["tags"], "PlaceObject");
    // Nothing is removed between the frames, so the first placement keeps depth 1 and the same
    // shape is placed again at depth 2.
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ((*inner[1])["depth"].Int(), 2);
}

TEST(SwfMovie, PastTheDefinitionLimitSaveFails)
{
    SWFMovie_s* movie = newSWFMovie();
    // Ids are 16-bit numbers counted from 1, so 65535 is the last one. Each turn makes a new shape
    // and so uses up one definition.
    for (int i = 1; i <= 65535; i++) {
        SWFShape_s* shape = newSWFShape();
        SWFShape_drawLineTo(shape, i % 100, 1);
        SWFShape_end(shape);
        SWFDisplayItem_s* item = SWFMovie_add(movie, shape);
        // The movie holds what it needs of the shape once it has been added, so the handle can go
        // at once.
        destroySWFShape(shape);
        ASSERT_NE(item, nullptr) << i;
        // The item is removed before it is shown, which frees its depth. Otherwise the depths
        // would run out together with the ids, and the refusal below could not be put down to the
        // definitions.
        SWFMovie_remove(movie, item);
        if (i % 1000 == 0)
            SWFMovie_nextFrame(movie);
    }
    TempFolder folder;
    const std::string full = folder.File("full.swf");
    // Being exactly at the limit is still fine. Saving does not close the movie, which is added to
    // and saved again below.
    ASSERT_GT(SWFMovie_save(movie, full.c_str(), 1), 0);
    const swftest::RawSwf raw = swftest::ReadRawSwf(full);
    ASSERT_TRUE(raw.ok);
    int lastId = 0, shapes = 0;
    for (const auto& tag : raw.tags) {
        // 32 is the tag code of DefineShape3; its first two bytes are the id, low byte first.
        if (tag.first == 32) {
            shapes++;
            lastId = tag.second[0] | (tag.second[1] << 8);
        }
    }
    EXPECT_EQ(shapes, 65535);
    EXPECT_EQ(lastId, 65535);

    SWFShape_s* extra = newSWFShape();
    SWFShape_end(extra);
    // The refusal is remembered by the movie: the next save reports it as an error, although the
    // same movie was saved a moment ago.
    EXPECT_EQ(SWFMovie_add(movie, extra), nullptr);
    destroySWFShape(extra);
    const std::string refused = folder.File("refused.swf");
    EXPECT_EQ(SWFMovie_save(movie, refused.c_str(), 9), SWF_ERR_TOO_MANY_DEFINITIONS);
    // The failed save leaves no data behind under that name.
    EXPECT_TRUE(swftest::ReadBytes(refused).empty());
    destroySWFMovie(movie);
}

TEST(SwfMovie, PastTheLastDepthAddsNothing)
{
    SWFMovie_s* movie = newSWFMovie();
    SWFShape_s* shape = Triangle(9);
    // One shape is placed again and again without a removal, so the depths run out while a single
    // definition is in use.
    for (int i = 1; i <= 65535; i++)
        ASSERT_NE(SWFMovie_add(movie, shape), nullptr) << i;
    EXPECT_EQ(SWFMovie_add(movie, shape), nullptr);
    // A refused add defines nothing.
    SWFShape_s* unused = Triangle(10);
    // Depth is checked before the shape is defined. The count of one shape below shows that this
    // second one got no definition.
    EXPECT_EQ(SWFMovie_add(movie, unused), nullptr);
    SWFMovie_nextFrame(movie);
    TempFolder folder;
    const std::string path = folder.File("deep.swf");
    // Unlike a refused definition, a refused placement does not make the save fail.
    ASSERT_GT(SWFMovie_save(movie, path.c_str(), 1), 0);
    const swftest::RawSwf raw = swftest::ReadRawSwf(path);
    ASSERT_TRUE(raw.ok);
    int shapes = 0, places = 0;
    for (const auto& tag : raw.tags) {
        // Each comparison adds 0 or 1 to its count; 26 is the tag code of PlaceObject2.
        shapes += tag.first == 32;
        places += tag.first == 26;
    }
    EXPECT_EQ(shapes, 1);
    EXPECT_EQ(places, 65535);
    destroySWFMovie(movie);
    destroySWFShape(shape);
    destroySWFShape(unused);
}

}  // namespace
