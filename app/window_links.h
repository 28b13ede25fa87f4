#pragma once

class TMainForm;
class TRpForm;
class TSkinFrm;
class TVerFrm;
class TWBForm;

// Connects the five windows of the client as their owner: each window
// announces what happened, and here it is decided which window acts on it.
// A window destroyed before the others takes its connections with it.
void ConnectWindows(TMainForm& MainForm, TWBForm& WBForm, TSkinFrm& SkinFrm, TVerFrm& VerFrm,
                    TRpForm& RpForm);
