#pragma once
// The player's social-network profile ("Assembly-CSharp.dll", global namespace).
//
// SocialProfile starts the SDK (GamePlatformServices' social members), logs the player in with the
// three read permissions and out, shares the game's link, sends invitations, requests the profile
// (whose id becomes the save's socialUserId) and grants three one-time coin rewards per save: the
// first login, the first invitation with recipients and the first clean share (each flag is set in
// the step that adds the coins and saves). ProfileScreen shows the player's name and picture and
// carries the screen's buttons; Escape goes back unless the tutorial runs.
//
// The access token's user id and granted permissions are written through LogTool (off unless the
// game log is switched on), never straight to the engine log.
#include <cstdint>

#include "GameScripts/Game/Core/SingletonBehaviour.h"

namespace VeltoEngine
{
    class Texture2D;
    namespace UI
    {
        class ImageGraphic;
        class Text;
    }
}
class SocialNetworkResult;

namespace ProfileTexts
{
    inline constexpr int32_t kPictureSize = 128;
    inline constexpr int32_t kPictureFormat = 10;
    inline constexpr int32_t kEscapeKey = 27;
    inline constexpr const char* kAwake = "SocialProfile awake";
    inline constexpr const char* kActivated = "SocialProfile: SDK ready, app activated";
    inline constexpr const char* kInitialising = "SocialProfile: initialising the SDK";
    inline constexpr const char* kInitFailed = "SocialProfile: the SDK failed to initialise";
    inline constexpr const char* kLogIn = "SocialProfile: log in";
    inline constexpr const char* kAlreadyLoggedIn = "SocialProfile: already logged in";
    inline constexpr const char* kLoginFailed = "SocialProfile: login failed or cancelled";
    inline constexpr const char* kUserId = "SocialProfile: user id ";
    inline constexpr const char* kPermission = "SocialProfile: permission ";
    inline constexpr const char* kLoginReward = "SocialProfile: login reward coins ";
    inline constexpr const char* kProfilePrefixes[4] = {"Profile name: ", "Profile first name: ", "Profile last name: ", "Profile id: "};
    inline constexpr const char* kNotLoggedIn = "SocialProfile: not logged in";
    inline constexpr const char* kShared = "SocialProfile: link shared";
    inline constexpr const char* kSharedWithPost = "SocialProfile: link shared as post ";
    inline constexpr const char* kShareFailed = "SocialProfile: share failed: ";
    inline constexpr const char* kInviteNoResult = "SocialProfile: no invitation result";
    inline constexpr const char* kInviteFailed = "SocialProfile: invitation failed: ";
    inline constexpr const char* kInviteResult = "SocialProfile: invitation result ";
    inline constexpr const char* kRecipients = "SocialProfile: recipients ";
    inline constexpr const char* kCleaned = "SocialProfile: recipients cleaned ";
    inline constexpr const char* kPieces = "SocialProfile: recipient count ";
    inline constexpr const char* kName = "ProfileScreen: name ";
    inline constexpr const char* kPicture = "ProfileScreen: picture ";
}

class SocialProfile : public SingletonBehaviour<SocialProfile>
{
public:
    managed::String* userId;
};

class ProfileScreen : public SingletonBehaviour<ProfileScreen>
{
public:
    bool profileLoaded;
    VeltoEngine::UI::Text* nameText;
    VeltoEngine::UI::ImageGraphic* pictureImage;
};

void SocialProfile_ctor(SocialProfile* self);
void SocialProfile_Awake(SocialProfile* self);
void SocialProfile_LogIn(SocialProfile* self);
void SocialProfile_LogOut(SocialProfile* self);
void SocialProfile_ShareLink(SocialProfile* self);
void SocialProfile_Invite(SocialProfile* self);
bool SocialProfile_IsLoggedIn();
// The cloud save's test for the social copy: a social profile is registered and logged in.
bool SocialProfile_PresentAndLoggedIn();
managed::String* SocialProfile_GetUserId(SocialProfile* self);
void SocialProfile_RequestProfile(SocialProfile* self);
void SocialProfile_OnInitComplete(SocialProfile* self);
void SocialProfile_OnLoginResult(SocialProfile* self, SocialNetworkResult* result);
void SocialProfile_OnProfileResult(SocialProfile* self, SocialNetworkResult* result);
void SocialProfile_OnShareResult(SocialProfile* self, SocialNetworkResult* result);
void SocialProfile_OnInviteResult(SocialProfile* self, SocialNetworkResult* result);

void ProfileScreen_EnsureLoaded(ProfileScreen* self);
void ProfileScreen_Refresh(ProfileScreen* self);
void ProfileScreen_LoadProfile(ProfileScreen* self);
void ProfileScreen_OnLogOutButton(ProfileScreen* self);
void ProfileScreen_OnShareButton(ProfileScreen* self);
void ProfileScreen_OnInviteButton(ProfileScreen* self);
void ProfileScreen_OnBackButton(ProfileScreen* self);
void ProfileScreen_Update(ProfileScreen* self);
void ProfileScreen_OnNameResult(ProfileScreen* self, SocialNetworkResult* result);
void ProfileScreen_OnPictureResult(ProfileScreen* self, SocialNetworkResult* result);
managed::Object* ProfileScreen_DownloadPicture(ProfileScreen* self, managed::String* url);  // IEnumerator

void DeclareSocialProfileClasses(managed::Image* image);
