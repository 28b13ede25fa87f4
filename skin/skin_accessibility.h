#pragma once

// Makes the skinned widgets known to assistive technology with the role
// they play (a link label is a link, a panel a group, a status text a
// notification, a window built on a plain widget a window), where the Qt
// class they are built on would tell otherwise. The skin holder and each
// skinned widget call it when they are created; it acts once.
void InstallSkinAccessibility();
