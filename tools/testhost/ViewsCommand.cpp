// The plug-in's editor views driven by the host itself, through the module's own entry points and
// factory, for what a host may do and the framework's VST3 hosting (which the editor command is
// built on) never does: attach a view with no parent window or with a window type the plug-in
// does not support (the plug-in refuses both), tell a view whose attach was refused that it was
// removed, attach a view twice, keep a view after its removal (the framework's hosting releases
// each view as it removes it).
#include "HostCommands.h"
#include "HostSupport.h"
#include "VstFactoryInfo.h"

// The interface declarations come from the SDK that the framework's VST3 hosting compiles, and
// with them the interface IDs.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace
{
    using namespace Steinberg;

    bool sameIid (const TUID a, const TUID b) { return FUnknownPrivate::iidEqual (a, b); }

    // The host's run loop, as the frame of every view hands it to the plug-in. Each descriptor the
    // plug-in registers with it goes on the host's own event loop, as the framework's hosting
    // does, so that the plug-in's messages and window events are served while the host runs its
    // loop; and it counts what the plug-in holds on it.
    class CountingRunLoop final : public Linux::IRunLoop
    {
    public:
        CountingRunLoop() = default;
        CountingRunLoop (const CountingRunLoop&) = delete;
        CountingRunLoop& operator= (const CountingRunLoop&) = delete;

        // Whatever a plug-in left here leaves the host's event loop with it.
        ~CountingRunLoop()
        {
            for (const auto& entry : handlersByFd)
                juce::LinuxEventLoop::unregisterFdCallback (entry.first);
        }

        tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
        {
            if (handler == nullptr)
                return kInvalidArgument;

            auto& handlers = handlersByFd[fd];
            if (handlers.empty())
                juce::LinuxEventLoop::registerFdCallback (fd, [this] (int ready) { serve (ready); });
            handlers.push_back (handler);
            return kResultTrue;
        }

        tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
        {
            if (handler == nullptr)
                return kInvalidArgument;

            for (auto entry = handlersByFd.begin(); entry != handlersByFd.end();)
            {
                auto& handlers = entry->second;
                handlers.erase (std::remove (handlers.begin(), handlers.end(), handler), handlers.end());
                if (handlers.empty())
                {
                    juce::LinuxEventLoop::unregisterFdCallback (entry->first);
                    entry = handlersByFd.erase (entry);
                }
                else
                {
                    ++entry;
                }
            }
            return kResultTrue;
        }

        // The framework's plug-ins use no timers of the host's.
        tresult PLUGIN_API registerTimer (Linux::ITimerHandler*, Linux::TimerInterval) override { return kNotImplemented; }
        tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler*) override { return kNotImplemented; }

        tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
        {
            if (sameIid (wanted, Linux::IRunLoop::iid) || sameIid (wanted, FUnknown::iid))
            {
                *obj = static_cast<Linux::IRunLoop*> (this);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        // The host's own, living as long as every view.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        // The registrations held: a handler on a descriptor, each.
        int registrations() const
        {
            size_t count = 0;
            for (const auto& entry : handlersByFd)
                count += entry.second.size();
            return (int) count;
        }

    private:
        void serve (int fd)
        {
            // A copy: a handler may register or unregister from inside its call.
            const auto entry = handlersByFd.find (fd);
            if (entry == handlersByFd.end())
                return;
            const auto handlers = entry->second;
            for (auto* handler : handlers)
                handler->onFDIsSet (fd);
        }

        std::map<int, std::vector<Linux::IEventHandler*>> handlersByFd;
    };

    // One instance of the plug-in as a host makes it from the factory: its processor part and its
    // controller, connected to each other, the controller's editor view, a window of the host's for
    // the view (made at its first attach with one), and the frame through which the view reaches
    // the host. Each view is its own instance's: a controller makes one editor at a time.
    class ViewInstance final : public IPlugFrame
    {
    public:
        ViewInstance (IPluginFactory& factory, const TUID componentClass, Linux::IRunLoop& runLoopToUse, juce::String& error)
            : runLoop (runLoopToUse)
        {
            if (factory.createInstance (componentClass, Vst::IComponent::iid, (void**) &component) != kResultOk || component == nullptr)
            {
                error = "the factory made no component";
                return;
            }
            component->initialize (nullptr);

            TUID controllerClass {};
            if (component->getControllerClassId (controllerClass) != kResultOk
                || factory.createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller) != kResultOk
                || controller == nullptr)
            {
                error = "the factory made no controller";
                return;
            }
            controller->initialize (nullptr);

            // Each tells the other of itself, as a host connects them.
            component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentPoint);
            controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerPoint);
            if (componentPoint == nullptr || controllerPoint == nullptr)
            {
                error = "the component or the controller is no connection point";
                return;
            }
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);

            view = controller->createView (Vst::ViewType::kEditor);
            if (view == nullptr)
            {
                error = "the controller made no editor view";
                return;
            }
            view->setFrame (this);
        }

        ViewInstance (const ViewInstance&) = delete;
        ViewInstance& operator= (const ViewInstance&) = delete;

        // As a host closes a plug-in: the view removed if it is attached, then everything goes.
        ~ViewInstance()
        {
            if (view != nullptr)
            {
                if (attached)
                    view->removed();
                view->setFrame (nullptr);
                view->release();
            }
            window.reset();

            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }
            for (auto* point : { componentPoint, controllerPoint })
                if (point != nullptr)
                    point->release();

            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }
            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
        }

        // In a window of the host's, or with none (parent "none"), with the given platform type.
        tresult attach (bool withParent, const char* platformType, juce::Point<int> topLeft)
        {
            if (withParent && window == nullptr)
            {
                ViewRect size {};
                view->getSize (&size);
                window = std::make_unique<juce::Component>();
                window->setBounds (topLeft.x, topLeft.y, juce::jmax (100, size.getWidth()), juce::jmax (100, size.getHeight()));
                window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
                window->setVisible (true);
            }

            const auto result = view->attached (withParent ? window->getWindowHandle() : nullptr, platformType);
            attached = attached || result == kResultOk;
            return result;
        }

        tresult removed()
        {
            attached = false;
            return view->removed();
        }

        juce::Component* getWindow() const { return window.get(); }

        // IPlugFrame: the host's run loop, as every frame on Linux gives it, and the window
        // follows the size the view asks for.
        tresult PLUGIN_API resizeView (IPlugView* resized, ViewRect* newSize) override
        {
            if (resized != view || newSize == nullptr)
                return kInvalidArgument;
            if (window != nullptr)
                window->setSize (newSize->getWidth(), newSize->getHeight());
            return view->onSize (newSize);
        }

        tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
        {
            if (sameIid (wanted, Linux::IRunLoop::iid))
                return runLoop.queryInterface (wanted, obj);
            if (sameIid (wanted, IPlugFrame::iid) || sameIid (wanted, FUnknown::iid))
            {
                *obj = static_cast<IPlugFrame*> (this);
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        // The host's own, living longer than its view.
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

    private:
        Linux::IRunLoop& runLoop;
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        IPlugView* view = nullptr;
        std::unique_ptr<juce::Component> window;
        bool attached = false;
    };

    // The module, loaded and entered as a host does, for as long as this lives.
    class Module
    {
    public:
        explicit Module (const juce::File& bundle, juce::String& error)
        {
            const auto binary = findVst3ModuleBinary (bundle);
            handle = binary.existsAsFile() ? dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL) : nullptr;
            if (handle == nullptr)
            {
                error = "cannot load a module from " + bundle.getFullPathName();
                return;
            }

            using EntryFn = bool (*) (void*);
            using FactoryFn = IPluginFactory* (*)();
            auto entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry"));
            auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));
            exit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit"));

            entered = entry != nullptr && exit != nullptr && entry (handle);
            factory = entered && getFactory != nullptr ? getFactory() : nullptr;
            if (factory == nullptr)
                error = "the module has no factory";
        }

        Module (const Module&) = delete;
        Module& operator= (const Module&) = delete;

        ~Module()
        {
            if (factory != nullptr)
                factory->release();
            if (entered)
                exit();
            if (handle != nullptr)
                dlclose (handle);
        }

        IPluginFactory* getFactory() const { return factory; }

        // The class ID of the module's audio effect, its processor part.
        std::optional<std::array<char, sizeof (TUID)>> effectClass() const
        {
            for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
            {
                PClassInfo info;
                if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                {
                    std::array<char, sizeof (TUID)> cid {};
                    std::memcpy (cid.data(), info.cid, sizeof (TUID));
                    return cid;
                }
            }
            return std::nullopt;
        }

    private:
        using ExitFn = bool (*)();
        void* handle = nullptr;
        ExitFn exit = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
    };

    struct Step
    {
        juce::String text;
        juce::String verb;       // attach, removed or wait
        int view = 0;            // from 1
        bool withParent = true;  // attach: in a window of the host's, or with none
        juce::String platformType { kPlatformTypeX11EmbedWindowID };
        int milliseconds = 0;    // wait
    };

    std::optional<Step> readStep (const juce::String& text, juce::String& error)
    {
        const auto words = juce::StringArray::fromTokens (text.trim(), " ", "");
        Step step;
        step.text = text.trim();
        step.verb = words[0];
        const auto number = words[1];
        const bool isNumber = number.isNotEmpty() && number.containsOnly ("0123456789") && number.length() < 7;
        const bool numbered = isNumber && number.getIntValue() >= 1 && number.getIntValue() <= 8;

        if (step.verb == "wait" && words.size() == 2 && isNumber)
            step.milliseconds = number.getIntValue();
        else if (step.verb == "removed" && words.size() == 2 && numbered)
            step.view = number.getIntValue();
        else if (step.verb == "attach" && (words.size() == 2 || words.size() == 3) && numbered)
        {
            step.view = number.getIntValue();
            if (words[2] == "none")
                step.withParent = false;
            else if (words.size() == 3)
                step.platformType = words[2];
        }
        else
        {
            error = "cannot read the step \"" + text.trim() + "\"";
            return std::nullopt;
        }
        return step;
    }
}

int runViews (const HostOptions& options)
{
    if (! connectedToDisplay())
        return 1;

    std::vector<Step> steps;
    juce::String error;
    for (const auto& text : juce::StringArray::fromTokens (options.editorScript, ";", ""))
    {
        if (text.trim().isEmpty())
            continue;
        if (const auto step = readStep (text, error))
            steps.push_back (*step);
        else
        {
            std::cerr << "error: " << error << std::endl;
            return 1;
        }
    }

    const Module module (options.bundle, error);
    const auto effect = module.effectClass();
    if (module.getFactory() == nullptr || ! effect.has_value())
    {
        std::cerr << "error: " << (error.isNotEmpty() ? error : juce::String ("the module has no audio effect")) << std::endl;
        return 2;
    }

    juce::Array<juce::var> records;
    {
        // Goes after every view, and before the module: whatever the plug-in left on it leaves
        // the host's event loop before the plug-in's code does.
        CountingRunLoop runLoop;
        std::map<int, std::unique_ptr<ViewInstance>> views;
        int nextLeft = 40;

        for (const auto& step : steps)
        {
            auto record = std::make_unique<juce::DynamicObject>();
            record->setProperty ("step", step.text);

            if (step.verb == "wait")
            {
                HostSupport::runMessageLoopLikeAHost (step.milliseconds);
            }
            else
            {
                auto& view = views[step.view];
                if (view == nullptr)
                {
                    view = std::make_unique<ViewInstance> (*module.getFactory(), effect->data(), runLoop, error);
                    if (error.isNotEmpty())
                    {
                        std::cerr << "error: " << error << std::endl;
                        return 2;
                    }
                }

                // The windows side by side, from the left, in the order they are made.
                const bool hadWindow = view->getWindow() != nullptr;
                const auto result = step.verb == "attach"
                                      ? view->attach (step.withParent, step.platformType.toRawUTF8(), { nextLeft, 40 })
                                      : view->removed();
                if (! hadWindow && view->getWindow() != nullptr)
                    nextLeft = view->getWindow()->getRight() + 40;
                record->setProperty ("view", step.view);
                record->setProperty ("accepted", result == kResultOk);
            }

            record->setProperty ("registrations", runLoop.registrations());
            const juce::var entry (record.release());
            std::cerr << "after step: " << juce::JSON::toString (entry, true) << std::endl;
            records.add (entry);
        }
        views.clear();
    }

    auto result = std::make_unique<juce::DynamicObject>();
    result->setProperty ("steps", records);
    std::cout << juce::JSON::toString (juce::var (result.release()), true) << std::endl;
    return 0;
}
