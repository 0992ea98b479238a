// Animations frame by frame through the headless clock: positions, clipping, tables,
// transparency, the disposal methods, delays and loop counts, each in a small file of
// our own encoder; the same frames from memory and from the work file; damaged frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/view/screenshot.h"
#include "tools/gif_encoder.h"

namespace {

// In the 0xRRGGBB form that Shown builds. The probes expect it where no frame has drawn, where a
// frame was cleared, and outside the picture.
constexpr uint32_t Black = 0;

// The colour a screenshot shows for an 8-bit colour through the 6-bit DAC.
uint32_t Shown(const uint8_t* rgb) {
    uint32_t colour = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t c6 = rgb[i] >> 2;
        // The top two of the six bits are repeated at the bottom, so that full brightness comes
        // out as 255 and not 252. The first local colour 200, 16, 24 becomes 50, 4, 6 in the DAC
        // and then 203, 16, 24, or 0xCB1018. The sum has to match the screenshot's own widening
        // bit for bit, as the probes compare for equality.
        colour = colour << 8 | (c6 << 2 | c6 >> 4);
    }
    return colour;
}

// 128 colours: with black the union stays within 256, so the frames are exact.
const std::vector<uint8_t>& GlobalColours() {
    // Built once and kept, so the pointer Global takes into it stays valid.
    static const std::vector<uint8_t> colours = DistinctPalette(7);
    return colours;
}
uint32_t Global(int index) { return Shown(GlobalColours().data() + 3 * index); }

// Four RGB triples, to go with bits = 2 in the frame that uses them. With the 128 global colours
// the union still stays within 256.
const std::vector<uint8_t> LocalColours = {200, 16, 24, 16, 200, 24, 24, 16, 200, 252, 252, 252};
uint32_t Local(int index) { return Shown(LocalColours.data() + 3 * index); }

// A frame of a single index, stored row by row. Nothing is clipped here, so a rectangle may reach
// past the screen on purpose. The delay stays at the encoder's default, and the scripts count on
// one new frame per wait:100.
gifenc::Frame Rect(int left, int top, int width, int height, int index) {
    gifenc::Frame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    frame.pixels.assign(static_cast<size_t>(width) * height, static_cast<uint8_t>(index));
    return frame;
}

// Works on its own copy of the frame. The disposal takes effect when the following frame comes
// due, so a case needs another frame after this one to show it.
gifenc::Frame WithDisposal(gifenc::Frame frame, int disposal) {
    frame.disposal = disposal;
    return frame;
}

// A loops of -1 stands for no loop extension, 0 for endless play, and n for n repeats after the
// first pass. The value of bits has to agree with the 128 entries of GlobalColours.
gifenc::Animation Screen(std::vector<gifenc::Frame> frames, int loops = -1) {
    gifenc::Animation animation;
    animation.width = 16;
    animation.height = 12;
    animation.bits = 7;
    animation.palette = GlobalColours();
    animation.loops = loops;
    animation.frames = std::move(frames);
    return animation;
}

// One expected pixel. The shot number counts the script's "shot" tokens from 0, not the frames: a
// script that opens with a wait has the second frame in shot 0. Positions are screenshot pixels,
// with the picture at the top left, one pixel to one.
struct Probe {
    int shot, x, y;
    uint32_t colour;
};

struct Case {
    const char* name;
    gifenc::Animation animation;
    const char* script;   // "shot" tokens between waits
    std::vector<Probe> probes;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // The second frame covers columns 4 to 7 and rows 3 to 6. The probes at 3,4 and 8,4 and 5,7
    // lie just outside it and catch an offset or size that is wrong by one.
    cases.push_back({"offsets", Screen({Rect(0, 0, 16, 12, 1), Rect(4, 3, 4, 4, 2)}), "shot wait:100 shot",
                     {{0, 5, 4, Global(1)}, {1, 5, 4, Global(2)}, {1, 7, 6, Global(2)}, {1, 3, 4, Global(1)},
                      {1, 8, 4, Global(1)}, {1, 5, 7, Global(1)}}});
    cases.push_back({"a first frame smaller than the screen stands on black",
                     Screen({Rect(2, 3, 4, 4, 5), Rect(10, 0, 2, 2, 6)}), "shot wait:100 shot",
                     {{0, 0, 0, Black}, {0, 2, 3, Global(5)}, {0, 6, 3, Black}, {1, 2, 3, Global(5)},
                      {1, 10, 0, Global(6)}, {1, 12, 0, Black}}});
    // The second frame would span columns 12 to 19 and rows 9 to 16, of which only 12 to 15 and 9
    // to 11 are on the screen. The probes at 16,11 and 15,12 see that nothing spills into the
    // display round the picture.
    cases.push_back({"clipping at the screen's edges", Screen({Rect(0, 0, 16, 12, 1), Rect(12, 9, 8, 8, 3)}),
                     "shot wait:100 shot",
                     {{1, 15, 11, Global(3)}, {1, 12, 9, Global(3)}, {1, 11, 11, Global(1)}, {1, 16, 11, Black},
                      {1, 15, 12, Black}}});
    {
        gifenc::Frame local = Rect(0, 0, 16, 12, 0);
        // The top row runs through the local entries 0, 1, 2, 3 over and over; the other rows stay
        // at entry 0.
        for (int x = 0; x < 16; ++x) local.pixels[static_cast<size_t>(x)] = static_cast<uint8_t>(x & 3);
        local.bits = 2;
        local.palette = LocalColours;
        // Covers the top row only. Index 3 now has to mean the global colour, while row 5 keeps
        // the local one: a new table must not recolour pixels already drawn.
        gifenc::Frame global = Rect(0, 0, 16, 1, 3);
        cases.push_back({"local tables, and the global one after", Screen({local, global}), "shot wait:100 shot",
                         {{0, 0, 0, Local(0)}, {0, 1, 0, Local(1)}, {0, 3, 0, Local(3)}, {0, 5, 5, Local(0)},
                          {1, 1, 0, Global(3)}, {1, 5, 5, Local(0)}}});
    }
    {
        gifenc::Frame holes = Rect(0, 0, 16, 12, 4);
        // The rows are 16 wide, an even number, so stepping by two makes the even columns
        // transparent in every row. Column 0 lets the black below through, and column 1 shows
        // index 4.
        for (size_t i = 0; i < holes.pixels.size(); i += 2) holes.pixels[i] = 7;
        holes.transparent = 7;
        gifenc::Frame first = Rect(0, 0, 16, 12, 1);
        first.transparent = 1;   // transparent over nothing shows black
        cases.push_back({"transparency", Screen({first, holes, Rect(0, 0, 1, 1, 9)}), "shot wait:100 shot",
                         {{0, 0, 0, Black}, {1, 0, 0, Black}, {1, 1, 0, Global(4)}, {1, 2, 0, Black}}});
    }
    // Shot 1 still shows the second frame, as its rectangle is cleared only when the third comes.
    // Then 7,5, its last corner, is black and not the first frame's colour, while 8,2 just beside
    // it is untouched. The third frame lies elsewhere so as not to cover the cleared area.
    cases.push_back({"disposal 2 clears its rectangle to black",
                     Screen({Rect(0, 0, 16, 12, 1), WithDisposal(Rect(0, 0, 8, 6, 2), 2), Rect(12, 8, 2, 2, 3)}),
                     "shot wait:100 shot wait:100 shot",
                     {{1, 2, 2, Global(2)}, {2, 2, 2, Black}, {2, 7, 5, Black}, {2, 8, 2, Global(1)},
                      {2, 12, 8, Global(3)}}});
    // The third frame covers columns 4 to 11 and straddles the second one's right edge at column
    // 8. Restoring must therefore bring back two different colours: the second frame's at 5,3 and
    // the first frame's at 9,3.
    cases.push_back({"disposal 3 restores what was there",
                     Screen({Rect(0, 0, 16, 12, 1), Rect(0, 0, 8, 6, 2), WithDisposal(Rect(4, 2, 8, 6, 3), 3),
                             Rect(14, 10, 2, 2, 4)}),
                     "wait:100 shot wait:100 shot wait:100 shot",
                     {{0, 5, 3, Global(2)}, {1, 5, 3, Global(3)}, {2, 5, 3, Global(2)}, {2, 9, 3, Global(1)},
                      {2, 14, 10, Global(4)}}});
    // A single wait of 300 makes three frames due before the only shot, and what each of them drew
    // must still be there.
    cases.push_back({"disposal 0 and 1 leave the frame",
                     Screen({Rect(0, 0, 16, 12, 1), WithDisposal(Rect(0, 0, 4, 4, 2), 0),
                             WithDisposal(Rect(4, 0, 4, 4, 3), 1), Rect(12, 8, 1, 1, 4)}),
                     "wait:300 shot", {{0, 1, 1, Global(2)}, {0, 5, 1, Global(3)}, {0, 12, 8, Global(4)}}});
    {
        std::vector<gifenc::Frame> frames = {Rect(0, 0, 16, 12, 1), Rect(0, 0, 16, 12, 2), Rect(0, 0, 16, 12, 3)};
        // Delays are in hundredths of a second and the script's waits in milliseconds. The first
        // frame is still up at 99 and gone at 100; the second is still up at 199 and gone at 200.
        // The script ends before the last frame's 25 matters.
        frames[0].delay = 0;
        frames[1].delay = 1;
        frames[2].delay = 25;
        cases.push_back({"delays of 0 and 1 show for 10 hundredths", Screen(frames),
                         "wait:99 shot wait:1 shot wait:99 shot wait:1 shot",
                         {{0, 0, 0, Global(1)}, {1, 0, 0, Global(2)}, {2, 0, 0, Global(2)}, {3, 0, 0, Global(3)}}});
    }
    // Five shots, at 0, 100, 200, 300 and 400 ms: enough for two passes of two frames and one step
    // beyond.
    const char* fiveSteps = "shot wait:100 shot wait:100 shot wait:100 shot wait:100 shot";
    cases.push_back({"without a loop extension it plays once and the last frame stays",
                     Screen({Rect(0, 0, 16, 12, 1), Rect(0, 0, 16, 12, 2)}), fiveSteps,
                     {{0, 0, 0, Global(1)}, {1, 0, 0, Global(2)}, {2, 0, 0, Global(2)}, {4, 0, 0, Global(2)}}});
    // The shots run through frames 1, 2, 1, 2, and the fifth still shows frame 2, as play has
    // ended.
    cases.push_back({"a loop count of 1 plays twice", Screen({Rect(0, 0, 16, 12, 1), Rect(0, 0, 16, 12, 2)}, 1),
                     fiveSteps,
                     {{0, 0, 0, Global(1)}, {1, 0, 0, Global(2)}, {2, 0, 0, Global(1)}, {3, 0, 0, Global(2)},
                      {4, 0, 0, Global(2)}}});
    {
        // For ever; each loop starts again on black.
        gifenc::Animation forever = Screen({Rect(0, 0, 4, 4, 1), Rect(4, 0, 4, 4, 2)}, 0);
        // The frames sit side by side and do not cover each other. In shot 2 the second square's
        // place is black again, which holds only if the new loop cleared the screen; shot 4 sees
        // the same on the third pass.
        cases.push_back({"a loop count of 0 plays for ever, each loop from black", forever, fiveSteps,
                         {{1, 0, 0, Global(1)}, {1, 4, 0, Global(2)}, {2, 0, 0, Global(1)}, {2, 4, 0, Black},
                          {4, 4, 0, Black}, {3, 4, 0, Global(2)}}});
    }
    {
        gifenc::Frame second = Rect(0, 0, 16, 12, 2);
        second.control = false;   // no graphic control: 10 hundredths
        gifenc::Frame interlaced = Rect(0, 0, 16, 12, 0);
        // Every row holds its own number as colour index, so a row put in the wrong place shows at
        // once. Row 5, for one, is the ninth stored in interlaced order (0, 8, 4, 2, 6, 10, 1, 3,
        // 5) and must still appear as the sixth from the top.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) interlaced.pixels[static_cast<size_t>(y * 16 + x)] = static_cast<uint8_t>(y);
        interlaced.interlaced = true;
        cases.push_back({"frames without a graphic control, and interlaced ones",
                         Screen({Rect(0, 0, 16, 12, 1), second, interlaced}), "wait:100 shot wait:100 shot",
                         {{0, 0, 0, Global(2)}, {1, 0, 0, Global(0)}, {1, 0, 5, Global(5)}, {1, 3, 11, Global(11)}}});
    }
    return cases;
}

TEST(GifAnimationTest, FramesAreCompositedAsTheyComeDue) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        std::string path = WriteScratchFile("animation.gif", gifenc::EncodeAnimation(c.animation));
        ViewerRun run = RunViewerScript(path, c.script);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "");
        for (const Probe& p : c.probes) {
            // Checked before indexing, since a run that stopped early has fewer shots than the
            // probes ask for.
            ASSERT_LT(static_cast<size_t>(p.shot), run.shots.size());
            const Shot& shot = run.shots[static_cast<size_t>(p.shot)];
            ASSERT_EQ(shot.width, 320) << "shot " << p.shot;
            EXPECT_EQ(shot.At(p.x, p.y), p.colour) << "shot " << p.shot << " at " << p.x << "," << p.y;
        }
    }
}

// A 400 x 300 animation of moving, overlapping, partly transparent frames with every
// disposal method: rows from memory and from the work file give the same pictures.
gifenc::Animation MovingSquares(int frames) {
    gifenc::Animation animation;
    animation.width = 400;
    animation.height = 300;
    animation.bits = 4;
    animation.palette = DistinctPalette(4);
    animation.loops = 0;
    for (int i = 0; i < frames; ++i) {
        // The drawn indices run from 1 to 14, which leaves 15 free to be the transparent one
        // below. For the nine frames used here the rectangles stay inside the screen: the last
        // starts at column 296 and is 100 wide.
        gifenc::Frame frame = Rect((i * 37) % 360, (i * 23) % 260, 60 + i % 3 * 20, 50, 1 + i % 14);
        for (size_t p = 0; p < frame.pixels.size(); p += 3) frame.pixels[p] = 15;
        frame.transparent = 15;
        frame.disposal = i % 4;
        animation.frames.push_back(frame);
    }
    return animation;
}

TEST(GifAnimationTest, MemoryAndTheWorkFileShowTheSameFrames) {
    std::string path = WriteScratchFile("squares.gif", gifenc::EncodeAnimation(MovingSquares(9)));
    std::string script = "shot";
    // Thirteen shots for nine frames, so the run passes the end of the loop and shows its start
    // once more.
    for (int i = 0; i < 12; ++i) script += " wait:100 shot";
    ViewerRun memory = RunViewerScript(path, script);
    ViewerRun file = RunViewerScript(path, script, {"DOSPC_MEMORY_KB=150"});
    EXPECT_EQ(memory.status, 1) << memory.err;
    EXPECT_EQ(file.status, 1) << file.err;
    ASSERT_EQ(memory.shots.size(), file.shots.size());
    for (size_t i = 0; i < memory.shots.size(); ++i) {
        EXPECT_EQ(memory.shots[i].width, 640) << i;
        EXPECT_TRUE(memory.shots[i] == file.shots[i]) << "frame " << i;
    }
    // Guards the comparison above, which would also pass if both runs stood still.
    EXPECT_FALSE(memory.shots[1] == memory.shots[2]);
    // Shot 9 is the first frame of the second loop. The ninth frame has disposal 0 and lies away
    // from the first, so it would still be visible if the restart did not clear the screen.
    EXPECT_TRUE(memory.shots[0] == memory.shots[9]);   // the loop starts again from black
}

// Frames as large as the screen, interlaced ones among them: with the screen in memory
// or in the work file, and with or without room for a frame buffer, every frame shows
// alike.
TEST(GifAnimationTest, EveryMemorySizeShowsTheSameFrames) {
    gifenc::Animation animation;
    animation.width = 480;
    animation.height = 320;
    animation.bits = 8;
    animation.palette = DistinctPalette(8);
    animation.loops = 0;
    for (int i = 0; i < 5; ++i) {
        // Even frames fill the screen; frames 1 and 3 are 300 x 180 and lie inside it, at 30,20
        // and 90,60. Frame 2 has disposal 2, so frame 3 comes onto a cleared screen, and frame 3,
        // interlaced, has to be undone again by disposal 3.
        bool whole = i % 2 == 0;
        gifenc::Image picture = gifenc::PhotoLike(whole ? 480 : 300, whole ? 320 : 180, 8, 40u + static_cast<uint32_t>(i));
        gifenc::Frame frame;
        frame.left = whole ? 0 : 30 * i;
        frame.top = whole ? 0 : 20 * i;
        frame.width = picture.width;
        frame.height = picture.height;
        frame.pixels = picture.pixels;
        frame.interlaced = i == 3;
        frame.disposal = i % 4;
        if (i == 1) {
            frame.transparent = 255;
            for (size_t p = 0; p < frame.pixels.size(); p += 5) frame.pixels[p] = 255;
        }
        animation.frames.push_back(frame);
    }
    std::string path = WriteScratchFile("large.gif", gifenc::EncodeAnimation(animation));
    std::string script = "shot";
    // The sixth shot is the first frame again, after the loop has restarted.
    for (int i = 0; i < 5; ++i) script += " wait:100 shot";
    ViewerRun ample = RunViewerScript(path, script);
    ASSERT_EQ(ample.status, 1) << ample.err;
    ASSERT_EQ(ample.shots.size(), 6u);
    EXPECT_FALSE(ample.shots[2] == ample.shots[3]);
    for (int kb = 150; kb <= 350; kb += 50) {   // from the work file and no frame buffer up
        SCOPED_TRACE(testing::Message() << kb << " KB");
        ViewerRun run = RunViewerScript(path, script, {"DOSPC_MEMORY_KB=" + std::to_string(kb)});
        EXPECT_EQ(run.status, 1) << run.err;
        ASSERT_EQ(run.shots.size(), ample.shots.size());
        for (size_t i = 0; i < run.shots.size(); ++i) EXPECT_TRUE(run.shots[i] == ample.shots[i]) << "frame " << i;
    }
}

TEST(GifAnimationTest, ADamagedFrameShowsWhatItDecodedAndPlayGoesOn) {
    gifenc::Animation animation = Screen({Rect(0, 0, 16, 12, 1), Rect(0, 0, 16, 12, 2), Rect(0, 0, 4, 4, 3)});
    std::vector<uint8_t> bytes = gifenc::EncodeAnimation(animation);
    // The second frame's data: codes past the next free entry after its first few rows.
    size_t at = 0;
    int images = 0;
    // Looks for an image separator followed by a width of 16 and a height of 12, low bytes first.
    // The third frame is 4 x 4 and does not match, so the second hit is the second frame. A result
    // of 0 means not found, as a file begins with its signature.
    for (size_t i = 0; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0x2C && bytes[i + 5] == 16 && bytes[i + 7] == 12 && ++images == 2) at = i;
    ASSERT_NE(at, 0u);
    size_t data = at + 12;   // descriptor, minimum code size and length byte before it
    // With 7 colour bits the codes start 8 bits wide, so the twelve bytes before this hold twelve
    // codes and the table has only reached about entry 140, far below 255. The frame's 192 pixels
    // take at least 20 codes, so both bytes still fall inside its data.
    bytes[data + 12] = 0xFF;   // a code of all ones lies past anything defined
    bytes[data + 13] = 0xFF;
    std::string path = WriteScratchFile("damaged.gif", bytes);
    ViewerRun run = RunViewerScript(path, "shot wait:100 shot wait:100 shot");
    // Damage in one frame is reported in the error text, with frames counted from 1, but leaves
    // the exit status as for a good file.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("GIF frame 2 of 3 damaged"), std::string::npos) << run.err;
    ASSERT_EQ(run.shots.size(), 3u);
    EXPECT_EQ(run.shots[1].At(0, 0), Global(2));       // what it decoded
    EXPECT_EQ(run.shots[1].At(15, 11), Global(1));     // the rest as it was
    EXPECT_EQ(run.shots[2].At(0, 0), Global(3));       // the next frame follows
}

// Two-colour displays, and the four grey levels of a monochrome EGA, show each frame in
// black and white through the one reduction of the combined palette.
TEST(GifAnimationTest, MonochromeDisplaysShowTheFramesInBlackAndWhite) {
    // Index 1 is dark (black), index 127 bright red with some green (white).
    std::string path = WriteScratchFile("mono.gif", gifenc::EncodeAnimation(Screen({Rect(0, 0, 16, 12, 1),
                                                                                     Rect(0, 0, 16, 12, 127)})));
    // Both displays must give the same picture from the same file: one is switched to two colours
    // by a key before the first shot, the other is a different adapter from the start.
    const struct {
        const char* how;
        std::string keys;
        std::vector<std::string> env;
        int width;
    } runs[] = {{"F3", "F3 shot wait:100 shot", {}, 640}, {"monochrome EGA", "shot wait:100 shot", {"DOSPC_ADAPTER=ega-mono"}, 640}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.how);
        ViewerRun run = RunViewerScript(path, r.keys, r.env);
        ASSERT_EQ(run.shots.size(), 2u) << run.err;
        EXPECT_EQ(run.shots[0].width, r.width);
        EXPECT_EQ(run.shots[0].At(5, 5), Black);
        EXPECT_EQ(run.shots[1].At(5, 5), 0xFFFFFFu);
        // Column 20 is outside the 16-wide picture and must stay black even while the picture
        // itself is white.
        EXPECT_EQ(run.shots[1].At(20, 5), Black);
    }
}

}  // namespace
