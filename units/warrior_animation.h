// How a warrior's animation file is laid out, as the warrior kinds load it,
// the units draw it and the data generator writes it.
#pragma once

#include "engine/anim_pix.h"

// The layout of every kind's animation file: five stored directions (north
// clockwise to south, the west half mirrored) of 31 frames each, one frame
// per 83 ms of the timeline "animation state x 83 + counter": walk 0-7,
// stand and fire 8-12, throw 13-17, kneel 18-20, dying 21-29, corpse 30.
constexpr int kWarriorArtDirections = 5;
constexpr int kWarriorArtFrames = 31;
constexpr int kWarriorArtFrameMs = 83;
constexpr int kWarriorArtFlags = ANIM_MIRROR_X;
// Frame time of a warrior's current pose for the animation's GetFrame.
constexpr int WarriorFrameTime(int state, int counter) { return state * kWarriorArtFrameMs + counter; }
