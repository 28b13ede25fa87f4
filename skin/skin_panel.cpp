/*
 * Each panel calls InstallSkinAccessibility when it is built and adds nothing else.
 */
#include "skin/skin_panel.h"

#include "skin/skin_accessibility.h"

TSkinPanel::TSkinPanel(QWidget* parent) : QWidget(parent)
{
    InstallSkinAccessibility();
}
