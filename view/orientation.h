#pragma once
// A photo shown as the camera held it: the view's turn and flips for its EXIF orientation.
#include <cstdint>

// Sets the rotation and the flips of the view so that an image stored with EXIF
// orientation `orientation` (1 to 8; anything else counts as 1) shows upright, in the
// same state the turn and flip keys would bring it to; the other fields stay.
void TurnViewToOrientation(uint16_t orientation);
// Sets the view's origin so that the first view of a photo larger than the screen shows
// the top-left corner of the upright picture, whichever stored corner that is.
void PlaceOriginAtUprightCorner(uint16_t orientation);
