#include "VstFactoryInfo.h"

// The interface declarations and IIDs come from the SDK that the framework's VST3 hosting compiles.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <dlfcn.h>

juce::File findVst3ModuleBinary (const juce::File& bundle)
{
    if (bundle.existsAsFile())
        return bundle;

    const auto dir = bundle.getChildFile ("Contents").getChildFile ("x86_64-linux");
    const auto candidate = dir.getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    if (candidate.existsAsFile())
        return candidate;

    const auto found = dir.findChildFiles (juce::File::findFiles, false, "*.so");
    return found.isEmpty() ? juce::File() : found.getFirst();
}

namespace
{
    juce::String toString (const Steinberg::char8* text, size_t maxLength)
    {
        return juce::String::fromUTF8 (text, static_cast<int> (strnlen (text, maxLength)));
    }

    juce::String classIdToString (const Steinberg::TUID cid)
    {
        juce::String s;
        for (int i = 0; i < 16; ++i)
            s << juce::String::toHexString (static_cast<unsigned char> (cid[i])).paddedLeft ('0', 2).toUpperCase();
        return s;
    }
}

VstFactoryInfo readVstFactoryInfo (const juce::File& bundle)
{
    VstFactoryInfo result;
    const auto binary = findVst3ModuleBinary (bundle);

    if (! binary.existsAsFile())
    {
        result.error = "no module binary in " + bundle.getFullPathName();
        return result;
    }

    void* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        result.error = juce::String ("dlopen failed: ") + juce::String (dlerror());
        return result;
    }

    using EntryFn = bool (*) (void*);
    using ExitFn = bool (*)();
    using FactoryFn = Steinberg::IPluginFactory* (*)();

    auto moduleEntry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory"));

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
    {
        result.error = "module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        dlclose (handle);
        return result;
    }

    if (moduleEntry (handle))
    {
        if (auto* factory = getFactory())
        {
            Steinberg::PFactoryInfo info;
            if (factory->getFactoryInfo (&info) == Steinberg::kResultOk)
            {
                result.vendor = toString (info.vendor, sizeof (info.vendor));
                result.url = toString (info.url, sizeof (info.url));
                result.email = toString (info.email, sizeof (info.email));
            }

            Steinberg::IPluginFactory2* factory2 = nullptr;
            factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
            {
                VstClassInfo c;
                Steinberg::PClassInfo2 info2;

                if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == Steinberg::kResultOk)
                {
                    c.name = toString (info2.name, sizeof (info2.name));
                    c.category = toString (info2.category, sizeof (info2.category));
                    c.subCategories = toString (info2.subCategories, sizeof (info2.subCategories));
                    c.vendor = toString (info2.vendor, sizeof (info2.vendor));
                    c.version = toString (info2.version, sizeof (info2.version));
                    c.sdkVersion = toString (info2.sdkVersion, sizeof (info2.sdkVersion));
                    c.classId = classIdToString (info2.cid);
                }
                else
                {
                    Steinberg::PClassInfo classInfo;
                    if (factory->getClassInfo (i, &classInfo) == Steinberg::kResultOk)
                    {
                        c.name = toString (classInfo.name, sizeof (classInfo.name));
                        c.category = toString (classInfo.category, sizeof (classInfo.category));
                        c.classId = classIdToString (classInfo.cid);
                    }
                }

                result.classes.add (c);
            }

            if (factory2 != nullptr)
                factory2->release();

            factory->release();
            result.ok = true;
        }
        else
        {
            result.error = "GetPluginFactory returned null";
        }

        moduleExit();
    }
    else
    {
        result.error = "ModuleEntry failed";
    }

    dlclose (handle);
    return result;
}
