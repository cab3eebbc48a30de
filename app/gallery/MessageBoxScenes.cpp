// The message boxes: OK and Yes/No, the four icons, a long text, a table with a link and an
// escaped service text, with the button captions AppMessageBox gives them.
#include "app/gallery/GalleryScene.h"
#include "core/LangText.h"
#include "widgets/MessageBoxGallery.h"

namespace {

bool RegisterMessageBoxScenes()
{
    for (const auto& name : MessageBoxGalleryNames())
        RegisterGalleryScene("msgbox_" + name, [name](int langId) {
            return RenderMessageBoxGalleryPicture(
                name, [langId](std::u16string_view key) { return GetLangText(langId, key); }, GrabWithCaption);
        });
    return true;
}

const bool kMessageBoxScenesRegistered = RegisterMessageBoxScenes();

}  // namespace
