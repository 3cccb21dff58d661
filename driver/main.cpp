#include <cstdio>
#include <string>

#include "driver/dry_run.h"
#include "driver/run_import.h"
#include "driver/tool_options.h"
#include "driver/tool_texts.h"
#include "platform/host_dos_services.h"

namespace {

// The usual exit status of a usage error on Linux; a run itself always ends with 0.
constexpr int kUsageErrorStatus = 2;

int WriteToolText(std::FILE* stream, const std::string& text, int status) {
  std::fwrite(text.data(), 1, text.size(), stream);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const auto reading = kovalix::ReadToolOptions(argc, argv);
  if (!reading) return WriteToolText(stderr, kovalix::UnknownOptionText(reading.error()), kUsageErrorStatus);
  if (reading->options.help) return WriteToolText(stdout, kovalix::HelpText(), 0);
  if (reading->options.version) return WriteToolText(stdout, kovalix::VersionText(), 0);
  // The tail is built from the arguments after the options, as if they were the only ones.
  const int skipped = reading->firstDosArgument - 1;
  kovalix::HostDosServices host;
  const std::string commandTail = kovalix::BuildCommandTail(argc - skipped, argv + skipped);
  if (reading->options.dryRun) return WriteToolText(stdout, kovalix::DryRunPlan(host, commandTail), 0);
  if (reading->options.sync) host.files.SetMoveDurability(kovalix::MoveDurability::Synced);
  return kovalix::RunImport(host.Services(), commandTail);
}
