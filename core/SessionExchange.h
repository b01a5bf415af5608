#pragma once
// Tests of two workstations in one process: the other workstation's
// connection stands for the shared session while it works (defined beside
// GlobalSession, core/DedicatedSession.cpp).
class TDedicatedSession;

// Puts session in the shared session's place; returns the one it replaced,
// to be put back.
TDedicatedSession* ExchangeGlobalSession(TDedicatedSession* session);
