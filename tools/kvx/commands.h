// The subcommands of kvx. Each area adds its own subcommand in its own file;
// a subcommand's callback reports failures by throwing CommandError.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "command_error.h"

namespace kvx::tools {

void addHomeCommand(CLI::App& app);
void addRegCommand(CLI::App& app);
void addFormatCommand(CLI::App& app);
void addLogCommand(CLI::App& app);
void addSnmpCommand(CLI::App& app);
void addScanCommand(CLI::App& app);
void addConnectCommand(CLI::App& app);  // kvx connect and kvx irda
void addDeviceCommand(CLI::App& app);
void addPropsCommand(CLI::App& app);
void addScriptCommand(CLI::App& app);
void addXferCommand(CLI::App& app);
void addCommandCommand(CLI::App& app);
void addConfigCommand(CLI::App& app);
void addPowerCommand(CLI::App& app);
void addWedgeCommand(CLI::App& app);
void addStatusCommand(CLI::App& app);

}  // namespace kvx::tools
