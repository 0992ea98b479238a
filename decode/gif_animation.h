#pragma once
// Animated GIFs: the images of a file counted by walking its blocks before the mode is
// chosen, and each frame composited on the logical screen, which the row store holds,
// as it comes due: positions, clipping, local and global tables, transparency and the
// four disposal methods. The frames are decoded one at a time; none is kept.
#include <cstdint>

#include "decode/gif.h"
#include "image/image.h"

// One image of the animation: where it goes and what its graphic control said.
struct GifFrame {
    uint16_t left = 0;
    uint16_t top = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t disposal = 0;       // 0, 1 leave it; 2 back to black; 3 back to what was there
    int16_t transparent = -1;    // the colour index not drawn, -1 none
    uint16_t delay = 100;        // milliseconds it shows for
    uint16_t usable = 0;         // 0: a size this viewer cannot decode; its data is skipped
};

struct GifAnimation {
    uint32_t frameCount = 0;     // images in the file; more than one play
    uint16_t countFull = 0;      // there were more images than frameCount can say
    int32_t loopCount = -1;      // NETSCAPE2.0 loop count, 0 for ever; -1 none: plays once
    uint32_t loopsDone = 0;
    uint32_t firstBlock = 0;     // file offset of the block after the global table
    uint32_t frame = 0;          // the frame on the screen, 0 = the first
    uint16_t firstLeft = 0;      // the first image's edges on the screen, right and bottom past it
    uint16_t firstTop = 0;
    uint16_t firstRight = 0;
    uint16_t firstBottom = 0;
    int16_t firstTransparent = -1;   // the first image's transparent index, -1 none
    uint16_t firstEntries = 0;   // the first image's table (its own, else the global one)
    uint8_t firstColours[256 * 3] = {};
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
    uint16_t loading = 0;        // the first frame is being loaded: rows show as progress
    uint16_t playing = 0;        // the first frame is complete and more can follow
    uint16_t finished = 0;       // the last frame stays
    uint16_t reportWaiting = 0;  // a damaged frame's reason line is to be said
    uint16_t manyColours = 0;    // the display's colours were chosen: tables map to the nearest
    uint16_t countingPixels = 0; // the frames are being decoded to count their pixels' colours
    uint16_t choosing = 0;       // the first frame shows in its own table's colours while the
                                 // frames' pixels are counted, frame by frame (CountGifColoursStep)
    uint32_t countAt = 0;        // file offset of the next block the count reads
    uint16_t diffusing = 0;      // frames are drawn through the colour mapping, with diffusion
    uint8_t black = 0;           // display index of black
    uint8_t globalMap[256] = {}; // global table index -> display index
    uint8_t frameMap[256] = {};  // the decoding frame's table index -> display index
    uint8_t globalColours[256 * 3] = {};   // the global table, black without one
    uint8_t frameColours[256 * 3] = {};    // the decoding frame's table, black past its end
    uint16_t minimumCodeSize = 0;
    uint16_t interlaced = 0;
    GifFrame pending;            // the graphic control read for the next image
    GifFrame current;            // the frame on the screen
    GifRows rows;                // the rows of the frame being decoded
    uint8_t* saved = nullptr;    // disposal 3: the current frame's rectangle before it
    uint16_t savedInFile = 0;    // a large one is kept in the work file, past the screen's rows
    uint16_t savedLeft = 0, savedTop = 0, savedWidth = 0, savedHeight = 0;
    uint16_t canvasHandle = 0;   // the work file, read and written, when the store is there
    uint8_t* viewWindow = nullptr;   // the row store's read window once the first frame is shown
};
extern GifAnimation gifAnimation;

// Walks the blocks from the reader's place (just after the screen descriptor) to the
// end of the file without decoding: images counted, colours gathered, loop count read.
// The reader is then put back where it was. packed is the screen descriptor's byte.
// The count stops at the largest a 32-bit count holds (countFull then says so).
uint32_t CountGifImages(int16_t packed);
// The header of an animation, after the screen descriptor and the global table: the
// picture is the logical screen. LoadContinue; a size the store cannot hold is noted.
LoadStatus ReadGifAnimationHeader();
// The mode is set: the combined palette into the display, the global table's map, the
// frames' read buffer. LoadContinue or LoadNoMemory.
LoadStatus ShowGifAnimationColours();
// The store is sized: the screen cleared to black and the first frame's blocks read.
// LoadContinue or LoadFailed.
LoadStatus StartGifFrames();
// The first frame's rows so far as the load's progress: imageInfo.currentRow is the
// screen's row the frame has reached.
void ShowGifFrameProgress();
// The first frame is complete (the load ends with LoadDone): the picture takes the
// logical screen's size again and the file is kept open for the frames that follow.
void FinishFirstGifFrame();
// Every frame decoded once to its table indices (not onto the store), to count the
// colours the frames draw, weighted by the pixels that draw them, into the colour
// choice. The reader is put back where it was. The number of distinct colours counted.
uint32_t CountGifFramePixels();
// The same count while the first frame shows (choosing): one frame of it, the reader and
// the frame on the screen left as they were. 1 while frames remain; after the last the
// colours are chosen and the screen mapped to them (SwitchToChosenColours), and 0.
int16_t CountGifColoursStep();
// A row of the decoding frame, count pixels of table indices, at the frame's row.
// 1, or 0 when the store failed to take it.
int16_t CompositeGifRow(const uint8_t* pixels, uint16_t count, uint16_t frameRow);
// The next frame onto the screen: the disposal of the one before, then the new one
// composited; at the end of the file the next loop begins, or the animation ends.
// 1 when the picture changed, 0 when the animation has ended.
int16_t AdvanceGifAnimation();

// The colours of all tables (gif_colours.cpp), as the display tells them apart: the
// union is emptied, then each table's colours added, up to one more than 256;
// tableColours holds the table read last.
extern uint8_t tableColours[256 * 3];
void ClearColourUnion();
void AddColour(const uint8_t* rgb);
// Reads a colour table of 2^bits entries into tableColours; a byte missing at the end
// of the file reads as 0xFF, as the still image's tables do. The entries.
uint16_t ReadTableColours(int16_t bits);
// Table index -> display index, for count entries of tableColours; the indices past the
// table show black.
void BuildFrameMap(uint16_t count, uint8_t* map);
// The combined palette into the display: the union when the display shows it all, else
// colours chosen from the frames' pixels (CountGifFramePixels). When only the first
// frame's table fits, it shows in those colours at once and the count waits for it
// (choosing).
void SetUpColours();
// The display index of black and the global table's map, from the display's colours.
void MapGlobalColours();
// The count is complete (distinct colours): the display's colours chosen from it, the
// screen (the first frame) mapped to them, with diffusion where the frames will be, and
// the maps built anew. The caller programs the DAC and draws. 1, or 0 when the work
// file failed.
int16_t SwitchToChosenColours(uint32_t distinct);

// The count of the frames' colours (gif_frame_pixels.cpp): a frame's rows counted by
// table index, then its colours weighed by those counts.
void BeginPixelCount();
void BeginFramePixels(const GifFrame& f);
void CountFrameRow(const uint8_t* pixels, uint16_t count, uint16_t frameRow);
void EndFramePixels(const GifFrame& f);
// The weights into the colour choice (BeginColourChoice first); the distinct colours.
uint32_t FinishPixelCount();

// The screen (gif_canvas.cpp): every pixel black, as before the first frame; 1, or 0
// when the work file failed.
int16_t ClearCanvas();
// Every pixel of the screen, a display index, taken as its colour in colours (8-bit red,
// green, blue by index) and mapped to the chosen colours, top row first, with diffusion
// when diffuse is 1. 1, or 0 when the work file failed.
int16_t MapCanvasColours(const uint8_t* colours, int16_t diffuse);
// Disposal 3: what the frame will cover, kept until it is disposed of (DropSaved lets
// it go): in memory, or in the work file past the screen's rows when it is large or no
// memory is left for it. When the work file cannot take it either, the frame stays, as
// disposal 1 leaves it.
void SaveRectangle(const GifFrame& f);
void DropSaved();
// The frame's rectangle disposed of as it asks: 1, or 0 when the work file failed.
int16_t DisposeFrame(const GifFrame& f);

void ReleaseGifAnimation();   // the file, the work file's handle, the saved rectangle, the frame buffer
void ResetGifAnimation();
