#include "plugin/discovery/TopoMatch.h"

#include <string>

#include "common/Msg.h"
#include "platform/Text.h"
#include "plugin/api/IDev.h"
#include "plugin/discovery/DevProperty.h"

bool CTopoMatch::Match(DEVINST devInst, IDev* dev) {
    CMsg* msg = CMsg::GetInstance();
    CDevProperty* property = CDevProperty::GetInstance();
    bool result = false;
    std::u16string location = dev->GetLocation();
    if (!location.empty()) {
        msg->Print(kLevelFlow, "CTopoMatch::Match", "LocationPath Topo Match\n");
        std::u16string path = property->GetLocationPath(devInst);
        result = path == std::u16string(location.c_str());
        if (!result) {
            msg->Print(kLevelFlow, "CTopoMatch::Match", "CurrentDevLocationPath:%s\n",
                       plat::Utf16ToAnsi(location).c_str());
            msg->Print(kLevelFlow, "CTopoMatch::Match", "EnumDevLocationPath:%s\n", plat::Utf16ToAnsi(path).c_str());
        }
    } else {
        msg->Print(kLevelFlow, "CTopoMatch::Match", "Port & Level Topo Match\n");
        int level = dev->GetLevel();
        if (level < 1) {
            result = true;
        } else {
            std::string digits = std::to_string(dev->GetPort());
            std::u16string portText = u"#USB(" + std::u16string(digits.begin(), digits.end()) + u")";
            portText.push_back(u'\0');
            result = property->IsPortLevel(level, devInst, portText);
        }
    }
    if (result)
        msg->Print(kLevelDetail, "CTopoMatch::Match", "match topology return true.\n");
    else
        msg->Print(kLevelFlow, "CTopoMatch::Match", "match topology return false.\n");
    return result;
}
