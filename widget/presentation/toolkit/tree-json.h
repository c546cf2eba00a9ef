#pragma once
// A stable JSON dump of an element tree: the same tree always gives the same bytes. Tests read it,
// and `quelt-widgets render --format tree` prints it.
//
// Format. Every element is an object whose members come in this order:
//   "type"       the node: vstack, hstack, zstack, spacer, divider, forEach, sizeReader,
//                conditional, optional, group, text, image, label, shape, color, link, intentToggle
//   node fields  vstack {"alignment": leading|center|trailing, "spacing": number|null}
//                hstack {"alignment": top|center|bottom, "spacing": number|null}
//                zstack {"alignment": <alignment>}          spacer {"minLength": number}
//                forEach {"ids": [string]}                  sizeReader {"width", "height"}
//                conditional {"branch": "then"|"else"}      text {"kind": verbatim|interpolated|timer,
//                image {"systemName"}                             "text" | "since": <time number>}
//                label {"title", "systemImage"}             color {"color": <colour>}
//                shape {"shape": circle|capsule|roundedRectangle|rectangle, ["cornerRadius"
//                       (roundedRectangle),] ["continuous" (roundedRectangle, capsule),]
//                       "paint": fill|strokeBorder, "style": <style>, ["lineWidth" (strokeBorder)]}
//                link {"destination"}
//                intentToggle {"intent": {"type": <intent type>, <parameter>: string, ...},
//                              "isOn", "label", "labelHidden"}; children: [off look, on look]
//   "modifiers"  (left out when empty) innermost first, each {"type": name, ...fields}:
//                font {"size", "weight": regular|medium|semibold|bold|heavy, "design":
//                standard|rounded, "monospacedDigit"}; foregroundStyle {"style"}; lineLimit
//                {"lines"}; fixedSize {"horizontal", "vertical"}; layoutPriority {"value"};
//                multilineTextAlignment {"alignment"}; numericContentTransition {"countsDown"};
//                padding {"edges": [top, leading, bottom, trailing], "length"}; frame {"width",
//                "height", "alignment"} (fixed; unset lengths null); flexibleFrame {"minWidth",
//                "idealWidth", "maxWidth", "minHeight", "idealHeight", "maxHeight", "alignment"};
//                background {"alignment", "content": <element>}; contentShape {"shape"};
//                accessibilityLabel {"label"}; accessibilityHeading {"level" (left out at 1)};
//                accessibilityList; accessibilityListItem; accessibilityAnnouncement {"key",
//                "message"}; accessibilityPair {"key", "role":
//                described|description}; invalidatableContent; widgetAccentable;
//                containerBackground; widgetURL {"url"}
//   "children"   (left out when empty) the child elements in order
// <alignment> is one of center, leading, trailing, top, bottom, topLeading, topTrailing,
// bottomLeading, bottomTrailing. <colour> is {"srgb": [red, green, blue, opacity]} (0...1) or
// {"named": red|orange|white|clear|primary|secondary}, plus "opacity": factor when that is not 1.
// <style> is a <colour> or {"hierarchy": primary|secondary}. An infinite length is the string
// "infinity". Time numbers are seconds since 2001-01-01T00:00:00Z.

#include <string>

#include "widget/presentation/toolkit/view-toolkit.h"

namespace ui {

// Compact; numbers in their shortest exact decimal form ("2", "0.408"); strings as valid UTF-8,
// each ill-formed part replaced by U+FFFD.
std::string treeJsonText(const Element& element);

}  // namespace ui
