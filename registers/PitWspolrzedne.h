#pragma once
// Subscribers' coordinates from the national address points, so that they
// can be reported at a point, and their clearing. Coordinates entered by
// hand (U_WSPGEORECZNIE = 1) are never touched.
class TDedicatedSession;

// Fills the coordinates of every subscriber that lacks one from the first
// address point of its voivodeship, locality, street and house number (the
// service place's number when the service is elsewhere); returns how many
// subscribers have coordinates now that had none before.
int AssignPitCoordinates(TDedicatedSession* s);
// Sets both coordinates of every subscriber not set by hand to 0.
void ClearPitCoordinates(TDedicatedSession* s);
