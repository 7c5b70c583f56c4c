#pragma once

// Registers the account commands, the response command and one command per client-to-server id with the
// Facade, each under its notification name. Main thread only.
void registerOnlineCommands();
