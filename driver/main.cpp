// The kovalix program: reads the Linux tool's options, then runs the import, or plans it with
// --dry-run, on the host.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "driver/dry_run.h"
#include "driver/exit_status.h"
#include "driver/run_import.h"
#include "driver/tool_options.h"
#include "driver/tool_texts.h"
#include "platform/host/services.h"
#include "platform/host/run_log.h"

namespace {

int WriteToolText(std::FILE* stream, const std::string& text, int status) {
  std::fwrite(text.data(), 1, text.size(), stream);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const auto reading = kovalix::ReadToolOptions(argc, argv);
  if (!reading) return WriteToolText(stderr, kovalix::OptionErrorText(reading.error()), kovalix::kUsageErrorStatus);
  const kovalix::ToolOptions& options = reading->options;
  if (options.help) return WriteToolText(stdout, kovalix::HelpText(), 0);
  if (options.version) return WriteToolText(stdout, kovalix::VersionText(), 0);
  // A dry run writes nothing but its plan, so it leaves the log alone. A run opens it before it
  // touches anything else.
  std::optional<kovalix::HostRunLog> log;
  if (options.logFile && !options.dryRun) {
    auto opened = kovalix::HostRunLog::Open(*options.logFile);
    if (!opened) {
      return WriteToolText(stderr, kovalix::LogOpenFailureText(*options.logFile, opened.error()),
                           kovalix::kUsageErrorStatus);
    }
    log.emplace(std::move(*opened));
  }
  // The tail is built from the arguments after the options, as if they were the only ones.
  const int skipped = reading->firstDosArgument - 1;
  kovalix::HostDosServices host;
  const std::string commandTail = kovalix::BuildCommandTail(argc - skipped, argv + skipped);
  kovalix::RunChoices choices{.keepLines = options.keepLines,
                              .exitStatus = options.exitStatus,
                              .log = log ? &*log : nullptr,
                              .arguments = kovalix::BuildCommandTail(argc, argv)};
  if (options.dryRun) {
    const kovalix::DryRun dryRun = kovalix::DryRunPlan(host, commandTail, std::move(choices));
    return WriteToolText(stdout, dryRun.plan, dryRun.exitStatus);
  }
  if (options.sync) host.files.SetMoveDurability(kovalix::MoveDurability::Synced);
  host.files.SetWaitLimits(kovalix::WaitLimitsFor(options.wait));
  const kovalix::RunResult result = kovalix::RunImport(host.Services(), commandTail, std::move(choices));
  if (result.logFailure) {
    WriteToolText(stderr, kovalix::LogWriteFailureText(*options.logFile, *result.logFailure), 0);
  }
  return result.exitStatus;
}
