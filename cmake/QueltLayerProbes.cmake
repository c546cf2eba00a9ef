# The arrows the architecture forbids, each a unit test that must fail to compile (QueltLayers.cmake).
# Layers, lowest first: common; widget/data; widget/organisation and widget/actions; the view
# toolkit (widget/presentation/toolkit); widget/presentation; widget/host. The helpers stand alone.
quelt_forbidden_include(layer-toolkit-knows-no-action LINKS quelt-view-toolkit
  INCLUDE widget/actions/complete-task-intent.h ALLOWED widget/data/instant.h)
quelt_forbidden_include(layer-toolkit-knows-no-widget-view LINKS quelt-view-toolkit
  INCLUDE widget/presentation/task-row.h ALLOWED widget/presentation/toolkit/view-toolkit.h)
quelt_forbidden_include(layer-presentation-below-host LINKS quelt-widget-presentation
  INCLUDE widget/host/widget-board.h ALLOWED widget/actions/complete-task-intent.h)
quelt_forbidden_include(layer-actions-below-presentation LINKS quelt-widget-actions
  INCLUDE widget/presentation/toolkit/view-toolkit.h ALLOWED widget/data/quelt-error.h)
quelt_forbidden_include(layer-data-below-organisation LINKS quelt-widget-data
  INCLUDE widget/organisation/due-bucket.h ALLOWED common/json-text.h)
quelt_forbidden_include(layer-common-below-everything LINKS quelt-common
  INCLUDE widget/data/instant.h ALLOWED common/utf8-text.h)
quelt_forbidden_include(layer-helpers-stand-alone LINKS earwatch-core
  INCLUDE soundtap/pcm-writer.h ALLOWED common/write-all.h)
