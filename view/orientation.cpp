// The view's rotation and flips that show each of the eight EXIF orientations upright.
#include "view/orientation.h"

#include "view/view_state.h"

void TurnViewToOrientation(uint16_t orientation) {
    // Rotation (quarter turns clockwise), horizontal flip, vertical flip; each the state
    // the keys reach: 3 is two clockwise turns, 5 V then a clockwise turn, 7 H then a
    // clockwise turn, 8 three clockwise turns.
    static const uint16_t States[9][3] = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {2, 1, 1}, {0, 0, 1},
                                          {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {3, 1, 0}};
    const uint16_t* state = States[orientation <= 8 ? orientation : 1];
    viewState.rotation = state[0];
    viewState.flipHorizontal = state[1];
    viewState.flipVertical = state[2];
}

void PlaceOriginAtUprightCorner(uint16_t orientation) {
    // The stored corner that shows at the top left: 2 and 8 start at the stored right
    // edge, 4 and 6 at the stored bottom, 3 and 7 at both. The layout brings an origin
    // past the far edge back to the last one that fills the view.
    if (orientation < 2 || orientation > 8) orientation = 1;
    uint16_t right = orientation == 2 || orientation == 3 || orientation == 7 || orientation == 8;
    uint16_t bottom = orientation == 3 || orientation == 4 || orientation == 6 || orientation == 7;
    viewState.originX = right ? static_cast<int16_t>(viewState.imageWidth) : 0;
    viewState.originY = bottom ? static_cast<int16_t>(viewState.imageHeight) : 0;
}
