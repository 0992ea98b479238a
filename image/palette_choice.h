#pragma once
// Paletted images whose display colours the viewer chooses (the D key): where the colour
// rule would reduce a still (more than 16 colours on a 16-colour display, colours on a
// two-colour one), D has the colours chosen from the image's pixels and the rows mapped
// with error diffusion instead, as a true-colour image's are. The load stores the image's
// own indices, counting them, and shows the rule's reduction meanwhile; when it ends the
// colours are chosen and the stored rows mapped, top first.
#include <cstdint>

// 0 (the start): the colour rule; 1: the chosen colours. Kept from load to load; the D
// key toggles it where it applies.
extern uint16_t paletteDiffusion;

// 1 when the colour rule reduces this load's picture: a paletted still of more than 16
// colours on a 16-colour display, or of more than two on a two-colour display.
int16_t PaletteChoiceApplies();
// 1 when this load's colours are chosen: it applies and paletteDiffusion is on.
int16_t PaletteColoursChosen();

// The finished row at the current row, in the row image `image` (count indices, the rest
// of the row length colour 0): stored and counted as it is, then shown in the rule's
// colours. 1, or 0 when the store failed to take it.
int16_t DeliverRowForChoice(uint8_t* image, uint16_t count, uint16_t order);
// At the end of a load that stored rows: the colours chosen from what was counted, loaded
// into the palette and the DAC, and every stored row mapped to them with error diffusion.
// Nothing for a load whose colours are not chosen.
void ChooseStoredColours();
