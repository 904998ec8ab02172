#include "user_messages.h"

#include "naming.h"

namespace vantoro {

std::string reasonInChinese(TFailureKind kind) {
  switch (kind) {
    case TFailureKind::Stopped: return "转换已停止";
    case TFailureKind::NotFound: return "文件不存在";
    case TFailureKind::IsFolder: return "这是一个文件夹，不是文件";
    case TFailureKind::NotRegularFile: return "不是普通文件";
    case TFailureKind::NotAFolder: return "路径中有一部分不是文件夹";
    case TFailureKind::PermissionDenied: return "没有访问权限";
    case TFailureKind::DiskFull: return "磁盘空间已满";
    case TFailureKind::QuotaExceeded: return "磁盘配额已用完";
    case TFailureKind::FileTooLarge: return "文件太大，目标磁盘无法保存";
    case TFailureKind::ReadOnly: return "目标位置是只读的";
    case TFailureKind::NameTooLong: return "文件名太长";
    case TFailureKind::EmptyFile: return "文件是空的";
    case TFailureKind::NotMedia: return "不是可以识别的视频或音频文件";
    case TFailureKind::Damaged: return "文件已损坏或不完整";
    case TFailureKind::Unsupported: return "不支持文件的编码格式或所选的输出设置";
    case TFailureKind::EncoderFailed: return "编码器出错";
    case TFailureKind::NoAudio: return "文件中没有声音，而所选格式只有音频";
    case TFailureKind::NothingToConvert: return "文件中没有所选格式能保存的声音或画面";
    case TFailureKind::NoPicture: return "无法从文件中解码出画面";
    case TFailureKind::OutputIsInput: return "输出文件会覆盖输入文件";
    case TFailureKind::OutputIsOtherInput: return "输出文件会覆盖另一个任务的输入文件";
    case TFailureKind::NoOutput: return "没有设置输出文件";
    case TFailureKind::OutOfMemory: return "内存不足";
    case TFailureKind::DeviceError: return "读写设备出错";
    case TFailureKind::Busy: return "转换仍在进行中";
    case TFailureKind::None:
    case TFailureKind::Other: break;
  }
  return "转换时出错";
}

std::string taskFailureText(std::string_view inputPath, TFailureKind kind, std::string_view engineMessage) {
  std::string text = "文件“" + fileNamePart(inputPath) + "”转换失败。\n\n原因：" + reasonInChinese(kind);
  if (!engineMessage.empty()) text += "\n\n详细信息：" + std::string(engineMessage);
  return text;
}

}  // namespace vantoro
