#pragma once
// What accessibility clients (screen readers) see of a form: the client area as one object whose
// simple children are the form's controls with a role, each with its name, role, state, value
// and default action. The form answers WM_GETOBJECT with it.
#include <windows.h>

#include <oleacc.h>

class TForm;

// A new object for the form (one reference). Disconnect it before the form goes: its methods
// then fail as a vanished window's object does, however long a client holds it.
IAccessible* CreateFormAccessible(TForm& form);
void DisconnectFormAccessible(IAccessible* accessible);
