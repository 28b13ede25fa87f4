#pragma once

// Makes the skinned widgets known to assistive technology with the role
// they play (a link label is a link, a panel a group, a status text a
// notification), where the Qt class they are built on would tell
// otherwise. Each of them calls it when it is created; it acts once.
void InstallSkinAccessibility();
