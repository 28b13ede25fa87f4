#pragma once

#include <QString>

// What the entry point sets up before it creates the windows; tests and
// benchmarks that build the windows set up theirs the same way.

// The application's title, which is the default error box's caption, and
// the Chinese text of every layer's errors in that box.
void SetUpClientApplication();

// The service base URL compiled into the client (LUMO_BASE_URL); the main
// window is given it when it is created.
QString CompiledBaseUrl();
