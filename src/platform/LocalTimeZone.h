#pragma once

namespace quenza {

// Called first thing in a program's main: when TZ is not set, points it at the system's zone file
// (":/etc/localtime", the zone the program would use anyway). Without TZ the C library checks that
// file again for every local date and time it builds, which dominates the reading of large
// datasets.
void pinLocalTimeZone();

} // namespace quenza
