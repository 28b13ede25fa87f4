#pragma once

#include "app/client_setup.h"
#include "skin/skin_application.h"

// The application object of a test that builds the client's windows, set
// up as the entry point sets up the client's.
class TestApplication : public TApplication
{
public:
    TestApplication(int& argc, char** argv) : TApplication(argc, argv) { SetUpClientApplication(); }
};
