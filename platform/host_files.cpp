// Placeholder bodies until the host file system lands.
#include "platform/host_dos_services.h"
#include "platform/host_file_system.h"

namespace kovalix {

DosResult<FileHandle> HostDosServices::OpenFile(std::string_view, OpenAccess) { return std::unexpected(DosError::InvalidFunction); }
DosResult<FileHandle> HostDosServices::CreateFile(std::string_view, std::uint8_t) { return std::unexpected(DosError::InvalidFunction); }
DosResult<FileHandle> HostDosServices::CreateUniqueFile(std::string_view, std::string&) { return std::unexpected(DosError::InvalidFunction); }
DosResult<std::uint16_t> HostDosServices::ReadFile(FileHandle, std::span<std::uint8_t>) { return std::unexpected(DosError::InvalidFunction); }
DosResult<std::uint16_t> HostDosServices::WriteFile(FileHandle, std::span<const std::uint8_t>) { return std::unexpected(DosError::InvalidFunction); }
DosResult<std::uint32_t> HostDosServices::SeekFile(FileHandle, std::int32_t, SeekOrigin) { return std::unexpected(DosError::InvalidFunction); }
DosStatus HostDosServices::CommitFile(FileHandle) { return std::unexpected(DosError::InvalidFunction); }
DosStatus HostDosServices::CloseFile(FileHandle) { return std::unexpected(DosError::InvalidFunction); }
DosStatus HostDosServices::DeleteFile(std::string_view) { return std::unexpected(DosError::InvalidFunction); }
DosStatus HostDosServices::ReplaceFile(std::string_view, std::string_view) { return std::unexpected(DosError::InvalidFunction); }
DosResult<DosFileStamp> HostDosServices::GetFileStamp(FileHandle) { return std::unexpected(DosError::InvalidFunction); }
DosStatus HostDosServices::SetFileStamp(FileHandle, DosFileStamp) { return std::unexpected(DosError::InvalidFunction); }
DosResult<std::uint16_t> HostDosServices::GetDeviceOutputStatus(FileHandle) { return std::unexpected(DosError::InvalidFunction); }
DosResult<HostFileIdentity> HostDosServices::IdentifyOpenFile(FileHandle) { return std::unexpected(DosError::InvalidFunction); }
DosResult<HostFileIdentity> HostDosServices::IdentifyPath(std::string_view) { return std::unexpected(DosError::InvalidFunction); }
void HostDosServices::SetTransferArea(TransferArea) {}
DosStatus HostDosServices::FindFirst(std::string_view, std::uint8_t) { return std::unexpected(DosError::InvalidFunction); }
DosStatus HostDosServices::FindNext() { return std::unexpected(DosError::InvalidFunction); }

}  // namespace kovalix
