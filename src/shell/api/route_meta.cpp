#include "shell/api/route_meta.h"

#include <array>

namespace {

RouteMeta railOnly(const char* label, const char16_t* icon) {
  return RouteMeta{QString(), QString(), QString::fromUtf8(label), QString(), QString::fromUtf16(icon)};
}

}  // namespace

const RouteMeta& routeMetaFor(WorkspaceRoute route) {
  static const std::array<RouteMeta, 11> table = {
      railOnly("概览", u"\u229E"),   // customisable dashboard
      railOnly("看板", u"\u25A5"),   // kanban board
      railOnly("笔记", u"\u270E"),   // note with pencil
      railOnly("便签", u"\u25A7"),   // sticky note
      railOnly("日程", u"\u25A6"),   // month calendar
      railOnly("导航", u"\u25CE"),   // compass
      railOnly("工具", u"\u2692"),   // tool kit
      railOnly("密码", u"\u2042"),   // password dots
      railOnly("画布", u"\u25EB"),   // dashboard tiles
      railOnly("资源", u"\u25A3"),   // inventory box
      RouteMeta{QStringLiteral("设置"), QStringLiteral("设置"), QStringLiteral("设置"),
                QStringLiteral("管理应用更新、数据根目录和导航入口显示。"), QString::fromUtf16(u"\u2699")},
  };
  return table.at(static_cast<std::size_t>(route));
}
