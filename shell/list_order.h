#pragma once
// The order of the whole list as the options ask for it: by name (natural order), by the
// time of the last write (newest first, as `ls -t`) or by size (largest first, as `ls
// -S`), reversed, or shuffled (repeatably for a seed). Without any, the list stays as
// given: named files in their order, each folder's files in natural name order.
#include <cstdint>

// Reorders imageList.entries before the run begins. Entries that compare equal (and
// files whose time or size cannot be had, which count as oldest and smallest) keep
// their order.
void OrderList(uint8_t sortKey, uint16_t reverse, uint16_t random, uint16_t seeded, uint32_t seed);

// A shuffle's random numbers: the next of a sequence started from a seed, below bound.
uint32_t NextRandomBelow(uint64_t* state, uint32_t bound);
