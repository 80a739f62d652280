// The commands, and the forms of a command, that reach a server or a git repository.
//
// The installed `trovela` is a small program that answers the local commands itself, without
// loading the network and git libraries at start; each handler below it hands over whole to
// the full program, before doing anything itself (front_main.cpp). The full program, the
// Windows one and the tests run them where they are defined.
#pragma once

#include "main/command_table.hpp"

namespace trovela {

// Without a subcommand: the flavor shortcut (`trovela FLAVOR`), else the menu.
void run_program_command(const Invocation& invocation);
void run_run_command(const Invocation& invocation);
void run_upload_handler(const Invocation& invocation);
void run_notify_handler(const Invocation& invocation);
void run_sync_handler(const Invocation& invocation);
// `bump -m`, also with --dry-run: the commit needs the repository.
void run_bump_with_commit_handler(const Invocation& invocation);
// `validate --connect`: the offline checks, then a login to each destination.
void run_validate_with_connect_handler(const Invocation& invocation);

}  // namespace trovela
