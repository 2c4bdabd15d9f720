#pragma once

#include <QAccessible>

class QWidget;

// Makes the program's own accessible interfaces known to Qt: the thumbnail and the swatch read as
// buttons that can be pressed, the spinners as spin buttons with a value and their two actions.
// The widgets that need them call it; it installs once.
void installAccessibleInterfaces();

// A widget window that is no QDialog or QMainWindow reads as a filler; this gives it its role.
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// Keeps a container's hidden controls (ones hidden for good, not a window that is not shown yet)
// out of what assistive technology reads.
void hideHiddenControlsFromAccessibility(QWidget *container);
