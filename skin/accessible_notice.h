#pragma once

class QAccessibleInterface;

// Tells assistive technology that a notification (a status text) shows a
// new text: it is shown anew when it holds a text, hidden when it is empty.
// Screen readers speak a notification when it is shown (Orca does so for
// one inside a status bar), which is the nearest this Qt has to an
// announcement. The notification's name change is told first, by Qt for a
// label and by the caller otherwise.
void AnnounceNotice(QAccessibleInterface* notice);
