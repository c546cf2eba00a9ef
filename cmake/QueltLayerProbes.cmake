# The arrows the architecture forbids, each a unit test that must fail to compile (QueltLayers.cmake).
# Layers, lowest first: common; widget/time; widget/records; widget/backend; widget/refresh;
# widget/organisation and widget/actions; the view toolkit (widget/presentation/toolkit, on
# widget/time alone); widget/presentation; widget/host. The helpers stand alone.
quelt_forbidden_include(layer-time-below-records LINKS quelt-widget-time
  INCLUDE widget/records/widget-task.h ALLOWED widget/time/calendar.h)
quelt_forbidden_include(layer-records-below-backend LINKS quelt-widget-records
  INCLUDE widget/backend/http-engine.h ALLOWED widget/time/instant.h)
quelt_forbidden_include(layer-backend-below-refresh LINKS quelt-widget-backend
  INCLUDE widget/refresh/background-tasks.h ALLOWED widget/records/task-snapshot.h)
quelt_forbidden_include(layer-refresh-below-organisation LINKS quelt-widget-refresh
  INCLUDE widget/organisation/due-bucket.h ALLOWED widget/backend/quelt-client.h)
quelt_forbidden_include(layer-organisation-knows-no-backend LINKS quelt-widget-organisation
  INCLUDE widget/backend/http-engine.h ALLOWED widget/records/widget-task.h)
quelt_forbidden_include(layer-toolkit-knows-no-records LINKS quelt-view-toolkit
  INCLUDE widget/records/widget-task.h ALLOWED widget/time/instant.h)
quelt_forbidden_include(layer-toolkit-knows-no-backend LINKS quelt-view-toolkit
  INCLUDE widget/backend/http-engine.h ALLOWED widget/time/calendar.h)
quelt_forbidden_include(layer-toolkit-knows-no-action LINKS quelt-view-toolkit
  INCLUDE widget/actions/complete-task-intent.h ALLOWED widget/time/instant.h)
quelt_forbidden_include(layer-toolkit-knows-no-widget-view LINKS quelt-view-toolkit
  INCLUDE widget/presentation/task-row.h ALLOWED widget/presentation/toolkit/view-toolkit.h)
quelt_forbidden_include(layer-presentation-below-host LINKS quelt-widget-presentation
  INCLUDE widget/host/widget-board.h ALLOWED widget/actions/complete-task-intent.h)
quelt_forbidden_include(layer-actions-below-presentation LINKS quelt-widget-actions
  INCLUDE widget/presentation/toolkit/view-toolkit.h ALLOWED widget/records/quelt-error.h)
quelt_forbidden_include(layer-actions-below-refresh LINKS quelt-widget-actions
  INCLUDE widget/refresh/tasks-provider.h ALLOWED widget/backend/quelt-client.h)
quelt_forbidden_include(layer-common-below-everything LINKS quelt-common
  INCLUDE widget/time/instant.h ALLOWED common/utf8-text.h)
quelt_forbidden_include(layer-helpers-stand-alone LINKS earwatch-core
  INCLUDE soundtap/pcm-writer.h ALLOWED common/write-all.h)
