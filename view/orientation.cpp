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
