#pragma once
// The load driver: format detection, the decoder's batches, the end of a load.
#include <cstdint>

#include "image/image.h"

LoadStatus LoadImage(int16_t mode, int16_t forced);
int16_t DetectFormat(const char* path);
// The format probes alone, for a file other than the one loaded, whose load state stays
// as it is: 1 when a probe takes the file. When none does and sayWhy is 1, loadReason
// says why, as after a load.
int16_t RecogniseImage(const char* path, int16_t sayWhy);
int16_t ProbeGif();
int16_t ProbeBmp();
int16_t ProbePcx();
// The decoder's next batch; the first call of a load does the opening work. Each batch
// covers loadBatchRows row positions (25; tests set fewer).
LoadStatus DecodeNextBatch();
extern uint16_t loadBatchRows;

// Step 1 of every load (and the shell at exit): memory block, read buffer, handle, work file.
void ReleaseLoad();
// Step 2: every record of loading back to zero (the palette and colour map stay).
void ResetLoadState();
