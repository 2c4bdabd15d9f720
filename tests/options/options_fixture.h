#pragma once

#include "main/form1.h"
#include "options/frm_options.h"
#include "widgets/swatch.h"
#include "widgets/up_down.h"
#include "test_platform.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

// A main window with scripted dialogs and messages, whose settings a test fills in before it opens
// the settings dialog through the menu, as a user would.
struct OptionsFixture {
    TestPlatform test;
    Form1 form{test.platform()};

    frmOptions *open()
    {
        form.IDM_SET->trigger();
        return qobject_cast<frmOptions *>(form.frmOptionsWindow.data());
    }

    // Lets a closed dialog go, as the event loop would after the click.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};
