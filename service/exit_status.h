#pragma once

// How lumo-service ends, as its exit code. The client that starts it tells
// the user why a start failed from these numbers, not from the English
// text the service prints.
namespace ExitStatus {
constexpr int Stopped = 0;     // stopped by a signal, or quiet for its idle time
constexpr int Failed = 1;      // any other failure; the reason is on standard error
constexpr int Usage = 2;       // a bad command line
constexpr int DataFolder = 3;  // the data folder cannot be created
constexpr int PortTaken = 4;   // another process listens on the port
constexpr int Catalogue = 5;   // the catalogue file cannot be opened or built
constexpr int SocketGiven = 6; // the socket handed over by the system is not one listening socket
} // namespace ExitStatus
