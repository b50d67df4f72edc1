#pragma once
// The one Qt application of a host process that all instances share. A host
// that is a Qt Widgets program keeps its own; otherwise the first instance
// that needs windows makes one on the thread the host calls from (its user
// interface thread), and it stays until the process ends: the library is
// never unloaded (it is linked with -z nodelete), as Qt cannot be.
#include <functional>

class QApplication;

// Null when the process has a Qt application that cannot show widgets.
// Made on the calling thread when the process has none.
QApplication* CorvelPluginApplication();
// Runs work on the thread of the plug-in's windows and waits for it: the
// thread of the host's own Qt application when it has one, else a thread of
// the plug-in's own ("Main Thread") that makes the application and runs its
// events. Hosts call from any thread; every window of every instance is made
// and touched on that one. An exception of work is thrown again here.
void CorvelPluginOnUiThread(const std::function<void()>& work);
// The process is done with the plug-in: the plug-in's own thread of windows
// ends its events (no more of them are looked at, nor the X server's
// connection) and later calls run where they are made.
void CorvelPluginStopUiThread();
// True when the application is the plug-in's own, so that the host's idle
// calls have to run its events.
bool CorvelPluginOwnsApplication();
// Runs the events waiting for the plug-in's own application.
void CorvelPluginProcessEvents();
// The platform the plug-in's application is made with when the process's
// environment names none: X11 (the host's editor windows are X11 windows)
// where there is a display, else windows that are never shown.
const char* CorvelPluginPlatform(const char* qpaPlatform, const char* display);
