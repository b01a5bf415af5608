#pragma once
// What the main program and Ferlo, the company lookup, agree on. Both sides
// include this header, and nothing else of each other.
//
// The main program starts Ferlo with two arguments: the access code followed
// by the NIP's digits, and the full path of the hand-over file in the
// private folder of the user running both. Ferlo writes the answer's eight
// lines there (or, started with the first argument only, to its standard
// output) and never into its own folder.

// The code in front of the NIP; Ferlo asks the register for nobody else.
inline constexpr char FerloAccessCode[] = "4729";
// The hand-over file's name in the private folder.
inline constexpr char FerloHandOverFileName[] = "param.tmp";
// The answer's lines: name, town, postal code, street, house, flat, NIP, REGON.
inline constexpr int FerloHandOverLines = 8;
// Ferlo's whole run, start-up and exit included: it ends by then on its own,
// and the main program waits for its answer that long.
inline constexpr int kFerloRunMs = 5000;
// Ferlo's exit code when the register answered but the answer could not be
// handed over; what went wrong is on its standard error, in one line.
inline constexpr int FerloHandOverFailedExit = 2;
