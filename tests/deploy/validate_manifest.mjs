// Checks a Kubernetes Job manifest of the deployment examples: it validates against the
// Kubernetes API schemas (kubernetes-models), its keys are written plainly (no quoted or
// escaped key that grep and readers miss), its pod runs as the image's numeric user, and its
// retries follow the converter's exit statuses.
// Usage: node validate_manifest.mjs MANIFEST CONTAINERFILE
// Prints one line per problem and exits 1 when there is any.
import fs from "node:fs";
import YAML from "yaml";
import { Job } from "kubernetes-models/batch/v1";

const [manifestPath, containerfilePath] = process.argv.slice(2);
const problems = [];

const text = fs.readFileSync(manifestPath, "utf8");
const document = YAML.parseDocument(text);
if (document.errors.length > 0)
    problems.push(...document.errors.map((e) => `not YAML: ${e.message}`));

YAML.visit(document, {
    Pair(_, pair) {
        if (YAML.isScalar(pair.key) && pair.key.type !== YAML.Scalar.PLAIN)
            problems.push(`the key ${pair.key.value} is written as ${text.slice(pair.key.range[0], pair.key.range[1])}`);
    },
});

const job = document.toJS();
if (job?.kind !== "Job")
    problems.push(`the manifest is a ${job?.kind}, not a Job`);
try {
    new Job(job).validate();
} catch (error) {
    problems.push(`against the Kubernetes API schema: ${error.message}`);
}

// The nearest object at or below Node that holds Key: the Job's settings hold its pod template, the
// pod's settings hold its containers (found by what they hold, so a misplaced one is not found).
function holderOf(node, key, depth = 2) {
    if (node === null || typeof node !== "object" || depth < 0)
        return undefined;
    if (Object.hasOwn(node, key))
        return node;
    for (const child of Object.values(node)) {
        const found = holderOf(child, key, depth - 1);
        if (found)
            return found;
    }
    return undefined;
}

const jobSettings = holderOf(job, "template", 1) ?? {};
const pod = holderOf(jobSettings.template, "containers", 1) ?? {};
const container = (pod.containers ?? []).find((c) => c.name === "deckcvt");
if (!container) {
    problems.push("no container named deckcvt");
} else {
    // The pod's user is the image's, and a number, so runAsNonRoot can be checked.
    const imageUser = /^USER\s+(\d+)(?::(\d+))?\s*$/m.exec(fs.readFileSync(containerfilePath, "utf8"));
    if (!imageUser)
        problems.push("the image's USER is not a number");
    else if (pod.securityContext?.runAsUser !== Number(imageUser[1]))
        problems.push(`runAsUser ${pod.securityContext?.runAsUser} is not the image's user ${imageUser[1]}`);
    if (pod.securityContext?.runAsNonRoot !== true || pod.securityContext?.fsGroup === undefined)
        problems.push("the pod needs runAsNonRoot and an fsGroup for its volumes");
    // A locally built image is on the nodes only: it must never be pulled.
    if (container.image?.startsWith("localhost/") && container.imagePullPolicy !== "Never")
        problems.push(`the local image ${container.image} would be pulled (imagePullPolicy ${container.imagePullPolicy})`);

    // Every index is one shard of the same N.
    const shards = /Shard=auto\/(\d+)/.exec((container.args ?? []).join(" "));
    if (!shards || Number(shards[1]) !== jobSettings.completions || jobSettings.parallelism !== jobSettings.completions)
        problems.push("completions, parallelism and the N of Shard=auto/N differ");

    // Exit status 1 (files failed) fails its index without a retry; 2 (refused) fails the Job;
    // a disrupted pod is retried without counting; the rest is counted per index.
    const rules = jobSettings.podFailurePolicy?.rules ?? [];
    const onExit = (status) =>
        rules.find((r) => r.onExitCodes?.operator === "In" && r.onExitCodes.values.includes(status))?.action;
    if (onExit(1) !== "FailIndex")
        problems.push(`exit status 1 leads to ${onExit(1) ?? "a retry"}, not FailIndex`);
    if (onExit(2) !== "FailJob")
        problems.push(`exit status 2 leads to ${onExit(2) ?? "a retry"}, not FailJob`);
    if (onExit(3) !== undefined)
        problems.push(`exit status 3 (cut short) leads to ${onExit(3)}, not a retry`);
    const disrupted = rules.find((r) => (r.onPodConditions ?? []).some((c) => c.type === "DisruptionTarget"));
    if (disrupted?.action !== "Ignore")
        problems.push("an evicted pod is not retried without counting (DisruptionTarget: Ignore)");
    if (!(jobSettings.backoffLimitPerIndex >= 1) || jobSettings.completionMode !== "Indexed")
        problems.push("retries are not counted per index (completionMode Indexed, backoffLimitPerIndex)");
}

for (const problem of problems)
    console.log(problem);
process.exit(problems.length > 0 ? 1 : 0);
