#pragma once
// How the wizard's pages are worked from the keyboard alone: Tab and Shift+Tab go from control
// to control in reading order, Enter presses the focused button (else the page's default),
// and the first focus of a page is where its work starts.
class QAbstractItemView;
class QWidget;

// A list is one stop of the Tab chain: Tab and Shift+Tab leave it rather than walk its cells
// (and with them its selected row), and only the arrow and page keys, Space or a click change
// its choice; typed letters do not jump to a row, so a letter meant for a button never picks
// another file or reader.
void KeepListChoiceToArrows(QAbstractItemView* list);

// A control that is disabled while it holds the focus hands the focus on to the next one of
// the Tab chain, which may be the frame's Cancel, so that the next Enter would close the
// wizard. Before a page disables its controls for a while it parks the focus on the page
// itself (it takes Tab, Enter and Escape as the window does); the page puts it where its work
// goes on afterwards. Nothing happens when the focus is elsewhere. Returns the control that
// had the focus in the page (null: none).
QWidget* ParkFocus(QWidget* page);
// Whether the focus is parked on the page, or nowhere in its window.
bool FocusParked(QWidget* page);

// A dialog or box over the window takes the activation while it shows; when it goes, the
// window gets it back, so the keyboard goes on where it was. A window manager does that, but
// without one (a kiosk's bare X server, a virtual display) nothing would: keys would reach no
// window. Watches every dialog of the window while the window lives.
void KeepTheKeyboardInTheWindow(QWidget* window);
