#pragma once
// Which simulator is installed and where: the install path from the registry when the user set
// none, and the simulator's major version.

#include "params/simulator_version.h"

#include <string>

// Whether the registry holds the key of Prepar3D v5 and of v6.
struct SimulatorsPresent {
    bool v5 = false;
    bool v6 = false;
};

// Fills ALL_INSTALL_PATH and SIM_INSTALL_PATH from the registry when one simulator version is
// installed; throws qmx::UserErrorException 153 (both installed) or 151 (no path). Which versions
// are installed is read from the registry once per process, at the first call: every restart
// counts the versions that the first start found.
void lf_detectP3D();
// The same with the versions given.
void lf_detectP3D(SimulatorsPresent present);

// gf_p3dVersionFromPath: params/simulator_version.h.
